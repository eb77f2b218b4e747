import { afterEach, describe, expect, it } from "vitest";
import { readFile, writeFile } from "./fs";

type Bridge = NonNullable<Window["__LQ_BRIDGE__"]>;
type Call = { cmd: string; args: unknown; options: unknown };

function fakeBridge(reply: unknown): Call[] {
  const calls: Call[] = [];
  window.__LQ_BRIDGE__ = {
    invoke: async (cmd: string, args: unknown, options: unknown) => {
      calls.push({ cmd, args, options });
      return reply;
    },
  } as unknown as Bridge;
  return calls;
}

afterEach(() => {
  delete window.__LQ_BRIDGE__;
});

describe("writeFile", () => {
  it.each([
    [{}, { append: false, create: true }],
    [{ append: true }, { append: true, create: true }],
    [{ create: false }, { append: false, create: false }],
  ])("sends the bytes as the body and the path and options %j as headers", async (opts, sent) => {
    const calls = fakeBridge(null);
    const bytes = new Uint8Array([1, 2, 3]);
    await writeFile("/home/u/Videos/a b#1%.mp4", bytes, opts);
    expect(calls).toEqual([
      {
        cmd: "plugin:fs|write_file",
        args: bytes,
        options: {
          headers: {
            "Lq-Path": "%2Fhome%2Fu%2FVideos%2Fa%20b%231%25.mp4",
            "Lq-Options": JSON.stringify(sent),
          },
        },
      },
    ]);
    expect(calls[0]?.args).toBe(bytes); // the same buffer, not a copy into JSON
  });
});

describe("readFile", () => {
  it.each<[string, unknown]>([
    ["a short reply of numbers", [7, 8, 9]],
    ["a long reply already in bytes", new Uint8Array([7, 8, 9])],
  ])("answers a Uint8Array for %s", async (_, reply) => {
    fakeBridge(reply);
    const bytes = await readFile("/x");
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual([7, 8, 9]);
  });
});
