// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { GpgSigningKey } from "../../../shared/backend/types";
import { formatExpiry, matchingKeys, normalisedKeyId } from "./gpg-keys";

const keys: GpgSigningKey[] = [
  {
    fingerprint: "0123456789ABCDEF0123456789ABCDEF01234567",
    userIds: ["Ada <ada@example.com>"],
    expiresAt: null,
    hardwareBacked: false,
  },
  {
    fingerprint: "FEDCBA9876543210FEDCBA9876543210FEDCBA98",
    userIds: ["Grace", "Grace <grace@work.example>"],
    expiresAt: 1,
    hardwareBacked: true,
  },
];
const found = (query: string) => matchingKeys(keys, query).map((key) => key.userIds[0]);

describe("the key chooser's search", () => {
  it.each([
    ["", ["Ada <ada@example.com>", "Grace"]],
    ["  ADA ", ["Ada <ada@example.com>"]],
    ["work.example", ["Grace"]],
    ["0123 4567 89ab", ["Ada <ada@example.com>"]],
    ["fedcba98 7654", ["Grace"]],
    ["nobody", []],
  ])("%j finds %j", (query, expected) => {
    expect(found(query)).toEqual(expected);
  });

  it("compares the current key without spaces and in upper case", () => {
    expect(normalisedKeyId(" 0123 4567 89ab ")).toBe("0123456789AB");
    expect(normalisedKeyId(null)).toBe("");
  });

  it("writes the expiry in the long British style for English, the interface's own otherwise", () => {
    const seconds = Date.UTC(2027, 2, 5, 12) / 1000;
    const date = new Date(seconds * 1000);
    expect(formatExpiry(seconds, "en")).toBe(new Intl.DateTimeFormat("en-GB", { dateStyle: "long" }).format(date));
    expect(formatExpiry(seconds, "en")).toBe("5 March 2027");
    expect(formatExpiry(seconds, "de")).toBe(new Intl.DateTimeFormat("de", { dateStyle: "long" }).format(date));
  });
});
