import type { Locale } from "./locale";
import en, { type Catalogue } from "./locales/en";
import ru from "./locales/ru";
import es from "./locales/es";
import it from "./locales/it";
import de from "./locales/de";
import ptBR from "./locales/pt-BR";

export type { Catalogue };

export const CATALOGUES: Record<Locale, Catalogue> = {
  en,
  ru,
  es,
  it,
  de,
  "pt-BR": ptBR,
};
