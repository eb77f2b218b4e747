import { describe, expect, it } from "vitest";
import { CATALOGUES } from "./catalogues";
import { createAppI18n, SUPPORTED_LOCALES, type Locale } from "./index";

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "string") out.set(path, value);
    else for (const [k, v] of flatten(value, path)) out.set(k, v);
  }
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

const flat = Object.fromEntries(
  SUPPORTED_LOCALES.map((code) => [code, flatten(CATALOGUES[code] as unknown as Tree)]),
) as Record<Locale, Map<string, string>>;
const english = flat.en;
const others = SUPPORTED_LOCALES.filter((c) => c !== "en");

describe("catalogues", () => {
  it("exist for exactly the supported languages", () => {
    expect(Object.keys(CATALOGUES)).toEqual([...SUPPORTED_LOCALES]);
  });

  it.each(SUPPORTED_LOCALES)("%s has the English keys in the same order", (code) => {
    expect([...flat[code].keys()]).toEqual([...english.keys()]);
  });

  it.each(SUPPORTED_LOCALES)("%s keeps every text's placeholders and no empty text", (code) => {
    for (const [key, text] of flat[code]) {
      expect(text.trim(), key).not.toBe("");
      expect(placeholders(text), key).toEqual(placeholders(english.get(key)!));
    }
  });

  it.each(others)("%s is a translation, not a copy of English", (code) => {
    // Short technical words ("OK", "Debug", "Version") may stay the same; sentences may not.
    const copied = [...flat[code]].filter(
      ([key, text]) => text === english.get(key) && text.includes(" "),
    );
    expect(copied.map(([key]) => key)).toEqual([]);
  });

  it.each(SUPPORTED_LOCALES)("%s speaks of Linux, never of Windows", (code) => {
    // The system's name is a proper noun; the picker's "open windows" are ordinary ones.
    for (const [key, text] of flat[code]) expect(text, key).not.toMatch(/\bWindows\b/);
    expect(flat[code].get("settings.about.description")).toContain("Linux");
    expect(flat[code].get("settings.general.autostart_desc")).toContain("Linux");
  });

  it.each(SUPPORTED_LOCALES)("%s names the product Lumaquill where English does", (code) => {
    for (const [key, text] of english) {
      if (text.includes("Lumaquill")) expect(flat[code].get(key), key).toContain("Lumaquill");
    }
  });

  it.each(SUPPORTED_LOCALES)("every %s text compiles and fills its placeholders", (code) => {
    const { t } = createAppI18n(code).global;
    for (const [key, text] of flat[code]) {
      const params = Object.fromEntries(placeholders(text).map((p) => [p, `<${p}>`]));
      const expected = text.replace(/\{(\w+)\}/g, (_, p: string) => `<${p}>`);
      expect(t(key, params), key).toBe(expected);
    }
  });

  // The navigation bar's mode switch labels, as they are worded in every language.
  it.each<[Locale, string, string, string]>([
    ["en", "Switch to Screenshot", "Switch to Video", "Recording..."],
    ["ru", "Переключить на Скриншот", "Переключить на Видео", "Запись..."],
    ["es", "Cambiar a captura", "Cambiar a video", "Grabando..."],
    ["it", "Passa a screenshot", "Passa a video", "Registrazione in corso..."],
    ["de", "Zu Screenshot wechseln", "Zu Video wechseln", "Aufnahme läuft..."],
    ["pt-BR", "Mudar para Captura de Tela", "Mudar para Vídeo", "Gravando..."],
  ])("%s words the mode switch as the navigation bar shows it", (code, shot, video, busy) => {
    const texts = ["switch_to_screenshot", "switch_to_video", "recording"].map((key) =>
      flat[code].get(`editor.video.${key}`),
    );
    expect(texts).toEqual([shot, video, busy]);
  });

  it("falls back to English for a key missing in the current language", () => {
    const i18n = createAppI18n("de");
    expect(i18n.global.t("welcome.title")).toBe("Willkommen bei Lumaquill");
    i18n.global.setLocaleMessage("de", {} as never);
    expect(i18n.global.t("welcome.title")).toBe("Welcome to Lumaquill");
  });
});
