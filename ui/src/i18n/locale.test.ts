import { describe, expect, it } from "vitest";
import { normalizeLocale, pickLocale, startupLocale, type Locale } from "./locale";

describe("normalizeLocale", () => {
  it.each<[string | null | undefined, Locale | undefined]>([
    [undefined, undefined],
    [null, undefined],
    ["", undefined],
    ["   ", undefined],
    ["en", "en"],
    ["ru", "ru"],
    ["es", "es"],
    ["it", "it"],
    ["de", "de"],
    ["pt-BR", "pt-BR"],
    ["pt", "pt-BR"],
    ["PT-br", "pt-BR"],
    ["pt_PT", "pt-BR"],
    ["de-AT", "de"],
    ["DE", "de"],
    ["en_GB", "en"],
    ["  ru  ", "ru"],
    ["es-MX", "es"],
    ["it-IT", "it"],
    ["fr", undefined],
    ["fr-CA", undefined],
    ["english", undefined],
    ["-de", undefined],
  ])("%j gives %j", (tag, code) => {
    expect(normalizeLocale(tag)).toBe(code);
  });
});

describe("pickLocale", () => {
  it.each<[string | null, string | undefined, Locale]>([
    ["de", "ru-RU", "de"],
    ["fr", "it-IT", "it"],
    [null, "es-MX", "es"],
    ["", "pt", "pt-BR"],
    ["xx", "yy", "en"],
    [null, undefined, "en"],
  ])("(%j, %j) gives %j", (first, second, code) => {
    expect(pickLocale(first, second)).toBe(code);
  });
});

describe("startupLocale", () => {
  function memoryStorage(initial?: string) {
    const data = new Map<string, string>();
    if (initial !== undefined) data.set("locale", initial);
    const writes: string[] = [];
    return {
      writes,
      data,
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => {
        writes.push(v);
        data.set(k, v);
      },
    };
  }

  it.each<[string | undefined, string, Locale, string[]]>([
    // stored, web view's language, chosen, what is written back
    ["de", "ru-RU", "de", []],
    ["pt", "en-US", "pt-BR", ["pt-BR"]],
    ["PT-br", "en-US", "pt-BR", ["pt-BR"]],
    [" ru ", "en-US", "ru", ["ru"]],
    ["fr", "it-IT", "it", ["it"]],
    ["fr", "ja-JP", "en", ["en"]],
    [undefined, "es-MX", "es", []],
    ["", "de-DE", "de", []],
    [undefined, "ja-JP", "en", []],
  ])("stored %j with the web view in %j starts in %j", (stored, webview, chosen, written) => {
    const storage = memoryStorage(stored);
    expect(startupLocale(storage, webview)).toBe(chosen);
    expect(storage.writes).toEqual(written);
  });

  it("falls back to the web view's language when storage cannot be read or written", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(startupLocale(broken, "it-IT")).toBe("it");
    const readOnly = { getItem: () => "pt", setItem: broken.setItem };
    expect(startupLocale(readOnly, "en")).toBe("pt-BR");
  });
});
