import { useTranslation } from "react-i18next";
import type { SignatureStatus } from "../../../shared/backend/types";

const warning = new Set<SignatureStatus>(["unknownTrust", "expiredSignature", "expiredKey", "revokedKey"]);

export type BadgeTone = "verified" | "bad" | "warning" | "unknown";

export const badgeTone = (status: SignatureStatus): BadgeTone =>
  status === "verified" ? "verified" : status === "bad" ? "bad" : warning.has(status) ? "warning" : "unknown";

const textKeys = {
  verified: "log.verified",
  unknownTrust: "log.signatureValid",
  expiredSignature: "log.expiredSignature",
  expiredKey: "log.expiredKey",
  revokedKey: "log.revokedKey",
  bad: "log.badSignature",
  unknownKey: "log.signed",
  signed: "log.signed",
} as const;

/** A shield, with a check mark, a cross or an exclamation mark by the outcome. */
export function SignatureIcon({ tone }: { tone: BadgeTone }) {
  return (
    <svg width="11" height="12" viewBox="0 0 11 12" aria-hidden="true">
      <path d="M5.5 1 L10 2.8 V6 C10 8.6 8 10.4 5.5 11 C3 10.4 1 8.6 1 6 V2.8 Z" fill="none" stroke="currentColor" />
      {tone === "verified" && <path d="M3.3 6 L5 7.6 L7.8 4.6" fill="none" stroke="currentColor" />}
      {tone === "bad" && <path d="M3.8 4.3 L7.2 7.7 M7.2 4.3 L3.8 7.7" stroke="currentColor" />}
      {tone === "warning" && <path d="M5.5 3.6 V6.4 M5.5 7.6 V8.2" stroke="currentColor" />}
    </svg>
  );
}

/** A row's signature outcome; nothing for an unsigned commit. A click opens its details. */
export function SignatureBadge({ status, onOpen }: { status: SignatureStatus; onOpen?(badge: HTMLElement): void }) {
  const { t } = useTranslation("centre");
  if (status === "none") return null;
  const tone = badgeTone(status);
  return (
    <button
      type="button"
      className={`log-view__sig-badge log-view__sig-badge--${tone}`}
      onClick={(event) => {
        // The badge's details do not change which row is selected.
        event.stopPropagation();
        onOpen?.(event.currentTarget);
      }}
    >
      <SignatureIcon tone={tone} />
      {t(textKeys[status])}
    </button>
  );
}
