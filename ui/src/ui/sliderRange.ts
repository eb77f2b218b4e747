// What one slider of a style panel moves: its field, label key, range, step and shown value.
export interface SliderRange<Field extends string = string> {
  field: Field;
  /** Catalogue key of the label. */
  label: string;
  min: number;
  max: number;
  step?: number;
  /** Decimals of the shown value; null shows no value. */
  digits?: number | null;
  unit?: string;
}
