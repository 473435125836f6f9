// @vitest-environment node
import { describe, expect, it } from "vitest";
import { drawDateText, drawEpochSeconds, localDateTimeSeconds, localDateTimeText } from "./date-text";

describe("dates that cannot be drawn", () => {
  it.each([
    ["a date past the last day a date holds", "+3170843-06-13T07:46:39+00:00"],
    ["a text no parser reads", "yesterday-ish"],
    ["an empty text", ""],
  ])("%s reads as its own text", (_, text) => {
    expect(localDateTimeText(text, "en")).toBe(text);
  });

  it.each([
    [99_999_999_999_999, "99999999999999"],
    [Number.NaN, "NaN"],
    [Number.POSITIVE_INFINITY, "Infinity"],
  ])("%d seconds reads as the number", (seconds, text) => {
    expect(localDateTimeSeconds(seconds, "en")).toBe(text);
  });

  it("draws dates before 1970 and far ahead like any other", () => {
    expect(localDateTimeText("1901-12-13T20:45:52Z", "en")).toBe(new Date("1901-12-13T20:45:52Z").toLocaleString("en"));
    expect(localDateTimeSeconds(253402300799, "en")).toBe(new Date(253402300799000).toLocaleString("en"));
  });

  it("gives the raw text when the drawing itself throws", () => {
    const throwing = () => {
      throw new RangeError("date value is not finite");
    };
    expect(drawDateText("2026-03-01T12:00:00Z", throwing)).toBe("2026-03-01T12:00:00Z");
    expect(drawEpochSeconds(0, throwing)).toBe("0");
  });
});
