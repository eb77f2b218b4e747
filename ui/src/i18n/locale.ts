export const SUPPORTED_LOCALES = ["en", "ru", "es", "it", "de", "pt-BR"] as const;
export type Locale = (typeof SUPPORTED_LOCALES)[number];

export const FALLBACK_LOCALE: Locale = "en";
export const LOCALE_STORAGE_KEY = "locale";

function isSupported(code: string): code is Locale {
  return (SUPPORTED_LOCALES as readonly string[]).includes(code);
}

/** A supported code for a stored or reported language tag, or undefined. */
export function normalizeLocale(tag: string | null | undefined): Locale | undefined {
  if (!tag) return undefined;
  if (isSupported(tag)) return tag;
  const primary = tag.trim().toLowerCase().split(/[-_]/)[0] ?? "";
  // Portuguese is offered only in its Brazilian form.
  if (primary === "pt") return "pt-BR";
  return isSupported(primary) ? primary : undefined;
}

export function pickLocale(first: string | null | undefined, second: string | null | undefined) {
  return normalizeLocale(first) ?? normalizeLocale(second) ?? FALLBACK_LOCALE;
}

type LocaleStorage = Pick<Storage, "getItem" | "setItem">;

/**
 * The language a page starts in. A stored choice that had to be corrected is stored back in
 * its corrected form; a missing choice stays missing until the settings store writes one.
 */
export function startupLocale(storage: LocaleStorage, webviewLanguage: string | undefined) {
  let stored: string | null = null;
  try {
    stored = storage.getItem(LOCALE_STORAGE_KEY);
  } catch {
    // Storage may be unavailable; the web view's language decides then.
  }
  const locale = pickLocale(stored, webviewLanguage);
  if (stored && stored !== locale) {
    try {
      storage.setItem(LOCALE_STORAGE_KEY, locale);
    } catch {
      // Not being able to correct the stored value changes nothing for this page.
    }
  }
  return locale;
}
