import { describe, expect, it } from "vitest";
import { isAllowedDownloadUrl, isNewerVersion, readManifest } from "./updateRules";

describe("isNewerVersion", () => {
  it.each<[string, string, boolean]>([
    ["1.7.10", "1.7.8", true],
    ["1.8", "1.7.8", true],
    ["2", "1.99.99", true],
    ["1.7.10", "1.7.9", true],
    ["1.7.8", "1.7.8", false],
    ["1.7.8.0", "1.7.8", false],
    ["1.7.8", "1.7.8.0", false],
    ["1.7.8.1", "1.7.8", true],
    ["1.7.8-beta", "1.7.8", false],
    ["1.7.9-beta", "1.7.8", true],
    ["V2.0.0", "1.7.8", false],
    ["1.7.7", "1.7.8", false],
    ["1.10", "1.9", true],
    [" 1.8", "1.7.8", true],
    ["+1.8", "1.7.8", true],
    ["", "1.7.8", false],
    ["1..9", "1.0.8", true],
    ["x.y.z", "0", false],
  ])("%j over %j: %s", (a, b, newer) => {
    expect(isNewerVersion(a, b)).toBe(newer);
  });
});

describe("isAllowedDownloadUrl", () => {
  const domains = ["lumaquill.app", "github.com"];
  it.each<[string, unknown, boolean]>([
    ["the site itself", "https://lumaquill.app/download", true],
    ["a subdomain", "https://dl.lumaquill.app/Lumaquill-1.8.0.deb", true],
    ["a deeper subdomain of the second domain", "https://a.b.github.com/x", true],
    ["the second domain", "https://github.com/lumaquill/releases", true],
    ["upper-case host and scheme", "HTTPS://DL.LUMAQUILL.APP/x", true],
    ["an explicit port", "https://lumaquill.app:8443/x", true],
    ["plain http", "http://lumaquill.app/download", false],
    ["a host ending in the domain without a dot", "https://evillumaquill.app/x", false],
    ["the domain as a prefix", "https://lumaquill.app.evil.com/x", false],
    ["the domain as user name", "https://lumaquill.app@evil.com/x", false],
    ["another scheme", "javascript:alert(1)", false],
    ["a relative link", "/download", false],
    ["not a URL", "lumaquill.app/download", false],
    ["a number", 42, false],
    ["nothing", undefined, false],
    ["an object", { href: "https://lumaquill.app" }, false],
  ])("%s", (_, u, allowed) => {
    expect(isAllowedDownloadUrl(u, domains)).toBe(allowed);
  });
});

describe("readManifest", () => {
  const domains = ["lumaquill.app"];
  const fallback = "https://lumaquill.app/";

  it("cuts the notes to their first 300 characters", () => {
    const notes = "n".repeat(299) + "XYZ" + "m".repeat(198);
    expect(readManifest({ version: "1.8", notes }, domains, fallback).notes).toBe(
      "n".repeat(299) + "X",
    );
  });

  it.each<[string, unknown]>([
    ["null", null],
    ["an array", ["1.8"]],
    ["a text", "1.8"],
    ["fields of other types", { version: 18, notes: ["a"], download_url: 5 }],
  ])("reads %s as a manifest without fields", (_, value) => {
    expect(readManifest(value, domains, fallback)).toEqual({
      version: "",
      notes: "",
      downloadUrl: fallback,
    });
  });

  it.each<[string, string]>([
    ["https://lumaquill.app/get/1.8", "https://lumaquill.app/get/1.8"],
    ["http://lumaquill.app/get/1.8", fallback],
    ["https://example.com/get/1.8", fallback],
  ])("links %s as %s", (link, used) => {
    expect(readManifest({ download_url: link }, domains, fallback).downloadUrl).toBe(used);
  });
});
