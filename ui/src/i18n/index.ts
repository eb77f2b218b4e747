import { createI18n } from "vue-i18n";
import { CATALOGUES, type Catalogue } from "./catalogues";
import { FALLBACK_LOCALE, startupLocale, type Locale } from "./locale";

export * from "./locale";

export function createAppI18n(locale: Locale) {
  return createI18n<[Catalogue], Locale, false>({
    legacy: false,
    locale,
    fallbackLocale: FALLBACK_LOCALE,
    messages: CATALOGUES,
  });
}

// One instance per page, made when the script loads so that stores can translate before mount.
export const i18n = createAppI18n(startupLocale(localStorage, navigator.language));

/** The translator for stores and plain functions; components use `useI18n()` instead. */
export const t = i18n.global.t;
