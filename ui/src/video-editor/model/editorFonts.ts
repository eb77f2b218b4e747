// The fonts of text overlays and cards, in the order their menus offer them.
export const EDITOR_FONTS = [
  "Arial",
  "Helvetica",
  "Verdana",
  "Trebuchet MS",
  "Georgia",
  "Times New Roman",
  "Courier New",
  "Geist Mono",
] as const;
