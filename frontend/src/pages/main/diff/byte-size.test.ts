// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formatByteSize } from "./byte-size";

describe("formatByteSize", () => {
  it.each([
    [0, "0 bytes"],
    [1, "1 byte"],
    [1023, "1023 bytes"],
    [1024, "1.0 KB"],
    [52_428_800, "50.0 MB"],
    [8 * 1024 ** 3 + 512 * 1024 ** 2, "8.5 GB"],
    [3 * 1024 ** 5, "3072.0 TB"],
  ])("%d bytes read as %s", (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text);
  });
});
