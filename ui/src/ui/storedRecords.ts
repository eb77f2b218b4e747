// Reading a stored list: one bad record is skipped with a log line, so that it costs only
// itself, and no more records are taken than the list keeps.
type Parse<T> = (record: unknown) => T | null | Promise<T | null>;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null;

/**
 * The first `limit` records of `value` that `parse` accepts, each id once. A value that is not
 * a list gives none.
 */
export async function keptRecords<T extends { id: string }>(
  value: unknown,
  limit: number,
  parse: Parse<T>,
  what: string,
): Promise<T[]> {
  if (value === undefined) return [];
  if (!Array.isArray(value)) {
    console.warn(`Ignored the stored ${what}: it is not a list`);
    return [];
  }
  const kept: T[] = [];
  const ids = new Set<string>();
  for (const [index, record] of value.entries()) {
    if (kept.length >= limit) break;
    const parsed = await parse(record);
    if (parsed === null || ids.has(parsed.id)) {
      console.warn(`Skipped a damaged record of the stored ${what} at position ${index}`);
      continue;
    }
    ids.add(parsed.id);
    kept.push(parsed);
  }
  return kept;
}

/** A record's text field, or null. */
export function textField(record: unknown, key: string): string | null {
  const value = isObject(record) ? record[key] : undefined;
  return typeof value === "string" ? value : null;
}

/** A record's finite number field, or null. */
export function numberField(record: unknown, key: string): number | null {
  const value = isObject(record) ? record[key] : undefined;
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}
