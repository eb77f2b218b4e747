// The maker's web site and support address, settings of the build (VITE_LQ_* variables).

const DEFAULT_ORIGIN = "https://lumaquill.app";
// Releases may also be published on a second domain of ours.
const DEFAULT_DOWNLOAD_DOMAIN = "github.com";
const DEFAULT_SUPPORT_EMAIL = "support@lumaquill.app";

// In test runs the core lets the HTTP facility reach a stand-in site instead of the built-in
// one (LQ_TEST_MAKER_ORIGIN); the test tells the page the same origin under this key. Outside
// test runs the core's scope refuses any other origin, so the key can only break the check.
export const TEST_ORIGIN_KEY = "lumaquill-test-maker-origin";

function httpsOrigin(value: unknown): string | null {
  if (typeof value !== "string" || value === "") return null;
  try {
    const url = new URL(value);
    return url.protocol === "https:" ? url.origin : null;
  } catch {
    return null;
  }
}

function buildSetting(value: unknown, fallback: string): string {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : fallback;
}

const BUILT_IN_ORIGIN = httpsOrigin(import.meta.env.VITE_LQ_MAKER_ORIGIN) ?? DEFAULT_ORIGIN;

/** The site's origin, such as "https://lumaquill.app" (no trailing slash). */
export function makerOrigin(): string {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(TEST_ORIGIN_KEY);
  } catch {
    // No storage: the built-in site.
  }
  return httpsOrigin(stored) ?? BUILT_IN_ORIGIN;
}

export const makerHost = () => new URL(makerOrigin()).host;

/** The domains a download link may point to, each with its subdomains. */
export const DOWNLOAD_DOMAINS: readonly string[] = [
  new URL(BUILT_IN_ORIGIN).hostname,
  buildSetting(import.meta.env.VITE_LQ_DOWNLOAD_DOMAIN, DEFAULT_DOWNLOAD_DOMAIN).toLowerCase(),
];

export const SUPPORT_EMAIL = buildSetting(
  import.meta.env.VITE_LQ_SUPPORT_EMAIL,
  DEFAULT_SUPPORT_EMAIL,
);
