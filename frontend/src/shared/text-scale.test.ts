import { describe, expect, it } from "vitest";
import { applyTextScale, normalizeTextScale } from "./text-scale";

describe("normalizeTextScale", () => {
  it.each<[unknown, number]>([
    ["1.10", 1.1],
    [" 1.3 ", 1.3],
    [0.9, 0.9],
    [1.15, 1],
    ["", 1],
    ["large", 1],
    [null, 1],
    [undefined, 1],
    [Number.NaN, 1],
    [2, 1],
  ])("%j gives %d", (value, expected) => {
    expect(normalizeTextScale(value)).toBe(expected);
  });
});

describe("applyTextScale", () => {
  it("writes the normalised scale as a plain decimal on the element", () => {
    const element = document.createElement("div");
    expect(applyTextScale("1.20", element)).toBe(1.2);
    expect(element.style.getPropertyValue("--text-scale")).toBe("1.2");
    applyTextScale(7, element);
    expect(element.style.getPropertyValue("--text-scale")).toBe("1");
  });

  it("sets the document element by default", () => {
    applyTextScale(1.3);
    expect(document.documentElement.style.getPropertyValue("--text-scale")).toBe("1.3");
  });
});
