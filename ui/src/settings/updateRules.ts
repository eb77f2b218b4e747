// The pure parts of the update check: reading the manifest and judging its contents.

export const NOTES_LIMIT = 300;

/** True when dotted version a is strictly greater than b; unreadable parts count as 0. */
export function isNewerVersion(a: string, b: string): boolean {
  const numbers = (v: string) => v.split(".").map((p) => parseInt(p, 10) || 0);
  const x = numbers(a);
  const y = numbers(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const p = x[i] ?? 0;
    const q = y[i] ?? 0;
    if (p !== q) return p > q;
  }
  return false;
}

/** Only an absolute https link on one of the domains, or on one of their subdomains. */
export function isAllowedDownloadUrl(u: unknown, domains: readonly string[]): boolean {
  if (typeof u !== "string") return false;
  let url: URL;
  try {
    url = new URL(u);
  } catch {
    return false;
  }
  if (url.protocol !== "https:") return false;
  const host = url.hostname.toLowerCase();
  return domains.some((d) => host === d || host.endsWith(`.${d}`));
}

export interface Manifest {
  version: string;
  notes: string;
  downloadUrl: string;
}

/** The manifest's fields; anything that is not an object counts as one without fields. */
export function readManifest(
  value: unknown,
  domains: readonly string[],
  fallbackUrl: string,
): Manifest {
  const fields =
    typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  const link = fields.download_url;
  return {
    version: text(fields.version),
    notes: text(fields.notes).slice(0, NOTES_LIMIT),
    downloadUrl: isAllowedDownloadUrl(link, domains) ? (link as string) : fallbackUrl,
  };
}
