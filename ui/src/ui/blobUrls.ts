// Object URLs of captured pictures. A URL keeps its Blob in memory until it is revoked, so each
// one has a single owner: the registry that made it.

/** An object URL of a Blob made of the bytes (a byte array or a plain array of numbers). */
export function bytesToObjectUrl(
  bytes: Uint8Array | ArrayLike<number>,
  type = "image/png",
): string {
  const data = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
  return URL.createObjectURL(new Blob([data as Uint8Array<ArrayBuffer>], { type }));
}

/**
 * The object URLs one owner keeps. `release` revokes a URL as soon as nothing holds it, so a
 * picture being replaced stays readable for the step that still loads it.
 */
export class BlobUrlRegistry {
  private readonly urls = new Set<string>();
  private readonly holds = new Map<string, number>();
  private readonly released = new Set<string>();

  /** Keeps the URL and returns it. */
  register(url: string): string {
    this.urls.add(url);
    return url;
  }

  /** Revokes the URL now, or once its last hold ends. Unknown URLs are left alone. */
  release(url: string | null | undefined): void {
    if (!url || !this.urls.has(url)) return;
    if ((this.holds.get(url) ?? 0) > 0) {
      this.released.add(url);
      return;
    }
    this.revoke(url);
  }

  /** Keeps the URL readable until the returned function is called (once). */
  hold(url: string | null | undefined): () => void {
    if (!url || !this.urls.has(url)) return () => {};
    this.holds.set(url, (this.holds.get(url) ?? 0) + 1);
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      const left = (this.holds.get(url) ?? 1) - 1;
      if (left > 0) {
        this.holds.set(url, left);
        return;
      }
      this.holds.delete(url);
      if (this.released.has(url)) this.revoke(url);
    };
  }

  /** Whether the URL is still live here. */
  has(url: string): boolean {
    return this.urls.has(url);
  }

  get size(): number {
    return this.urls.size;
  }

  /** Revokes every URL, held or not, and empties the list. */
  cleanup(): void {
    for (const url of this.urls) URL.revokeObjectURL(url);
    this.urls.clear();
    this.holds.clear();
    this.released.clear();
  }

  private revoke(url: string): void {
    URL.revokeObjectURL(url);
    this.urls.delete(url);
    this.released.delete(url);
  }
}
