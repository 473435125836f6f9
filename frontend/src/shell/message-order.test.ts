// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createMessageOrder, type ChannelPayload } from "./message-order";

type Arrival = number | { end: number };

function run(arrivals: Arrival[], failOn: string[] = []) {
  const delivered: string[] = [];
  const reraised: unknown[] = [];
  const events: string[] = [];
  const accept = createMessageOrder<string>(
    (message) => {
      delivered.push(message);
      events.push(message);
      if (failOn.includes(message)) throw new Error(`handler failed on ${message}`);
    },
    () => events.push("closed"),
    (error) => reraised.push(error),
  );
  for (const arrival of arrivals) {
    const payload: ChannelPayload<string> =
      typeof arrival === "number" ? { index: arrival, message: `m${arrival}` } : { index: arrival.end, end: true };
    accept(payload);
  }
  return { delivered, reraised, events };
}

describe("channel message order", () => {
  it.each<[string, Arrival[], string[]]>([
    ["in order", [0, 1, 2, { end: 3 }], ["m0", "m1", "m2", "closed"]],
    ["2, 0, 1 deliver 0, 1, 2", [2, 0, 1], ["m0", "m1", "m2"]],
    ["an early end marker waits for the last message", [0, 1, { end: 3 }, 2], ["m0", "m1", "m2", "closed"]],
    ["an end marker first waits for everything", [{ end: 2 }, 1, 0], ["m0", "m1", "closed"]],
    ["an empty channel closes at once", [{ end: 0 }], ["closed"]],
    ["a gap holds everything after it", [0, 2, 3, { end: 4 }], ["m0"]],
    ["nothing is delivered after closing", [0, { end: 1 }, 1, 2], ["m0", "closed"]],
    ["a repeated index is delivered once", [0, 0, 1, 1], ["m0", "m1"]],
  ])("%s", (_name, arrivals, expected) => {
    expect(run(arrivals).events).toEqual(expected);
  });

  it("re-raises a handler's exception and goes on delivering", () => {
    const { events, reraised } = run([1, 0, 2, { end: 3 }], ["m0", "m2"]);
    expect(events).toEqual(["m0", "m1", "m2", "closed"]);
    expect(reraised.map((error) => (error as Error).message)).toEqual(["handler failed on m0", "handler failed on m2"]);
  });
});
