// @vitest-environment node
import { describe, expect, it } from "vitest";
import { generatedAvatarColourClass, generatedAvatarColourIndex, generatedAvatarInitials } from "./generated-avatar";

describe("generatedAvatarInitials", () => {
  it.each([
    ["ada lovelace", "AL"],
    ["Grace Brewster Hopper", "GB"],
    ["  spaced   out  ", "SO"],
    ["single", "S"],
    ["", ""],
    ["   ", ""],
    ["𝒜lice 𝔅ob", "𝒜𝔅"],
    ["😀 smile", "😀S"],
    ["élodie ünal", "ÉÜ"],
  ])("%j gives %j", (name, initials) => {
    const result = generatedAvatarInitials(name);
    expect(result).toBe(initials);
    // No lone surrogate: every high surrogate is followed by its low half.
    expect(result).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/);
  });
});

describe("generatedAvatarColourIndex", () => {
  // Worked out apart from this code: h = c + ((int32(h) << 5) as int32 - h) in doubles, |h| mod 6.
  // The last three run the hash beyond the 32-bit range, where it must stay a double.
  it.each([
    ["", 0],
    ["a", 97 % 6],
    ["ab", (98 + (97 << 5) - 97) % 6],
    ["Ada Lovelace", 5],
    ["Ünal", 1],
    ["Linus Torvalds", 0],
    ["Ada Lovelace ".repeat(20), 2],
  ])("%j gives %d", (name, index) => {
    expect(generatedAvatarColourIndex(name)).toBe(index);
    expect(generatedAvatarColourClass(name)).toBe(`generated-avatar--colour-${index}`);
  });
});
