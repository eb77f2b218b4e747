import { afterEach, describe, expect, it, vi } from "vitest";
import { BlobUrlRegistry, bytesToObjectUrl } from "./blobUrls";

afterEach(() => vi.restoreAllMocks());

describe("BlobUrlRegistry", () => {
  it("revokes a released URL only once its last hold ends", () => {
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    const urls = new BlobUrlRegistry();
    const url = urls.register(bytesToObjectUrl([1, 2, 3]));
    const first = urls.hold(url);
    const second = urls.hold(url);
    urls.release(url);
    first();
    first(); // a second call of one hold changes nothing
    expect(revoked).not.toHaveBeenCalled();
    second();
    expect(revoked.mock.calls).toEqual([[url]]);
    expect(urls.size).toBe(0);
  });

  it("leaves URLs it does not own alone and revokes all of its own on cleanup", () => {
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    const urls = new BlobUrlRegistry();
    urls.release("blob:someone-else");
    const held = urls.register(bytesToObjectUrl(new Uint8Array([9])));
    urls.hold(held);
    const other = urls.register(bytesToObjectUrl([4], "image/jpeg"));
    urls.cleanup();
    expect(revoked.mock.calls).toEqual([[held], [other]]);
  });
});
