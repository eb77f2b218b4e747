// The type checks every reader of stored records makes before it trusts a member.

export type Fields = Record<string, unknown>;

export const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export const finite = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
