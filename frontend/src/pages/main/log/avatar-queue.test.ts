// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createAvatarQueue } from "./avatar-queue";

function harness() {
  const asked: { email: string; resolve(reply: string | null): void; reject(reason: unknown): void }[] = [];
  const queue = createAvatarQueue({
    fetch: (email) => new Promise((resolve, reject) => asked.push({ email, resolve, reject })),
    onChange: () => {},
  });
  queue.reset("/repo");
  const answer = async (email: string, reply: string | null | Error) => {
    const call = asked.find((entry) => entry.email === email);
    if (reply instanceof Error) call?.reject(reply);
    else call?.resolve(reply);
    await Promise.resolve();
    await Promise.resolve();
  };
  return { queue, asked: () => asked.map((entry) => entry.email), answer };
}
const png = "data:image/png;base64,iVBORw0KGgo=";

describe("avatar queue", () => {
  it("keeps three look-ups in flight and asks each e-mail once, also after a failure", async () => {
    const { queue, asked, answer } = harness();
    queue.request(["a", "b", "a", "c", "d", "e"]);
    expect(asked()).toEqual(["a", "b", "c"]);
    await answer("b", png);
    expect(asked()).toEqual(["a", "b", "c", "d"]);
    expect(queue.image("b")).toBe(png);
    await answer("a", new Error("offline"));
    expect(asked()).toEqual(["a", "b", "c", "d", "e"]);
    // Done, failed, in flight: none is asked again.
    queue.request(["a", "b", "c", "d", "e"]);
    expect(asked()).toHaveLength(5);
    expect(queue.image("a")).toBeUndefined();
  });

  it.each([
    ["a PNG data URL", png, png],
    ["no picture", null, undefined],
    ["a data URL of another type", "data:text/html,<script>alert(1)</script>", undefined],
    ["a web address", "https://example.com/a.png", undefined],
    ["a script address", "javascript:alert(1)", undefined],
  ])("uses %s as a source only when it is an image data URL", async (_case, reply, source) => {
    const { queue, answer } = harness();
    queue.request(["a"]);
    await answer("a", reply);
    expect(queue.image("a")).toBe(source);
  });

  it("drops the answers of an earlier generation and asks again in the next", async () => {
    const { queue, asked, answer } = harness();
    queue.request(["a", "b"]);
    await answer("a", png);
    queue.reset("/repo");
    expect(queue.image("a")).toBeUndefined();
    await answer("b", png);
    expect(queue.image("b")).toBeUndefined();
    queue.request(["a", "b", "c", "d"]);
    // The earlier look-up of "b" no longer counts against the three in flight.
    expect(asked()).toEqual(["a", "b", "a", "b", "c"]);
  });
});
