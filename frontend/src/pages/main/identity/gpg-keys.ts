import type { GpgSigningKey } from "../../../shared/backend/types";
import { dateFormatter, drawEpochSeconds } from "../../../shared/date-text";

/** The keys a query finds: by a user id containing it, or a fingerprint containing it without spaces. */
export function matchingKeys(keys: readonly GpgSigningKey[], query: string): GpgSigningKey[] {
  const text = query.trim().toLowerCase();
  const compact = query.replace(/\s+/g, "").toLowerCase();
  if (text === "") return [...keys];
  return keys.filter(
    (key) =>
      key.userIds.some((id) => id.toLowerCase().includes(text)) || key.fingerprint.toLowerCase().includes(compact),
  );
}

/** The signing key as the chooser compares it with fingerprints. */
export function normalisedKeyId(key: string | null): string {
  return (key ?? "").replace(/\s+/g, "").toUpperCase();
}

/** The expiry in the long date style: British English for an English interface, else the interface's own. */
export function formatExpiry(seconds: number, language: string): string {
  const locale = language === "en" || language.startsWith("en-") ? "en-GB" : language;
  return drawEpochSeconds(seconds, (date) => dateFormatter(locale, { dateStyle: "long" }).format(date));
}
