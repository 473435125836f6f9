// @vitest-environment node
import { describe, expect, it } from "vitest";
import { avatarImageSource } from "./avatar-image";

describe("avatarImageSource", () => {
  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="],
    ["data:text/html,<script>alert(1)</script>", undefined],
    ["https://example.com/avatar.png", undefined],
    ["javascript:alert(1)", undefined],
    [" data:image/png;base64,AA==", undefined],
    [null, undefined],
  ])("%s", (reply, expected) => {
    expect(avatarImageSource(reply)).toBe(expected);
  });
});
