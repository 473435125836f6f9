import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { usePopoverDismiss } from "../../../shared/use-popover-dismiss";
import { allowedSignersFailureText } from "../../../shared/allowed-signers-errors";
import { addSshSigningKeyToAllowedSigners, getSshAllowedSignerStatus } from "../../../shared/backend";
import { localDateTimeText } from "../../../shared/date-text";
import type { CommitHistoryItem, SignatureStatus } from "../../../shared/backend/types";
import { message } from "../../../shared/dialogs";
import { emit } from "../../../shell";
import { badgeTone, SignatureIcon } from "./SignatureBadge";
import { CopyIcon } from "../../../shared/CopyIcon";
import {
  SIGNATURE_POPOVER_WIDTH,
  findAllowedSignersOffer,
  shownFingerprint,
  signaturePopoverPosition,
  type AllowedSignersOffer,
  type BadgeRect,
} from "./signature-popover";

const COPIED_MS = 1200;

const headingKeys: Record<Exclude<SignatureStatus, "none">, string> = {
  verified: "log.signedVerified",
  unknownTrust: "log.signatureValid",
  expiredSignature: "log.expiredSignature",
  expiredKey: "log.expiredKey",
  revokedKey: "log.revokedKey",
  bad: "log.signedBad",
  unknownKey: "log.signedUnknownKey",
  signed: "log.signedUnverified",
};
const explanationKeys: Partial<Record<SignatureStatus, string>> = {
  unknownTrust: "log.unknownTrustExplanation",
  expiredSignature: "log.expiredSignatureExplanation",
  expiredKey: "log.expiredKeyExplanation",
  revokedKey: "log.revokedKeyExplanation",
};

function CopyButton({ label, value }: { label: string; value: string }) {
  const { t } = useTranslation("centre");
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <button
      type="button"
      className="sig-popover__copy"
      aria-label={label}
      title={label}
      onClick={() => {
        navigator.clipboard?.writeText(value).then(
          () => setCopied(true),
          () => undefined,
        );
      }}
    >
      {copied ? t("log.copied") : <CopyIcon />}
    </button>
  );
}

export interface SignaturePopoverProps {
  repoPath: string | null;
  commit: CommitHistoryItem;
  status: SignatureStatus;
  signer: string | null;
  fingerprint: string | null;
  /**
   * The badge it belongs to; its place is read again at every render while it is in the page and
   * its row still shows this commit (a scroll lends the row's elements to other commits).
   */
  anchor: HTMLElement;
  onClose(): void;
}

/** The outcome of one commit's signature check, and the allowed-signers repair for an SSH key. */
export function SignaturePopover(props: SignaturePopoverProps) {
  const { t, i18n } = useTranslation("centre");
  const { repoPath, commit, status, onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  const lastRect = useRef<BadgeRect>(props.anchor.getBoundingClientRect());
  const anchored =
    props.anchor.isConnected && props.anchor.closest<HTMLElement>("[data-hash]")?.dataset.hash === commit.hash;
  if (anchored) lastRect.current = props.anchor.getBoundingClientRect();

  usePopoverDismiss(box, onClose);

  // Only an SSH key that the allowed signers do not list can be repaired from here. Git reports
  // such a signature as good with unknown validity (unknownTrust); an unreadable one as unknownKey.
  const repairable =
    (status === "unknownKey" || status === "unknownTrust") && commit.keyType === "ssh" && repoPath !== null;
  const [offer, setOffer] = useState<AllowedSignersOffer | null>(null);
  useEffect(() => {
    setOffer(null);
    if (!repairable || repoPath === null) return;
    let current = true;
    void findAllowedSignersOffer((scope) => getSshAllowedSignerStatus(repoPath, scope)).then((found) => {
      if (current) setOffer(found);
    });
    return () => {
      current = false;
    };
  }, [repairable, repoPath, commit.hash]);

  const [adding, setAdding] = useState(false);
  const addKey = async () => {
    if (!offer || repoPath === null) return;
    setAdding(true);
    try {
      await addSshSigningKeyToAllowedSigners(repoPath, offer.scope);
    } catch (failure) {
      setAdding(false);
      const text = allowedSignersFailureText(failure, (code) => t(`log.allowedSignersErrors.${code}`));
      await message(text, { title: t("log.allowedSignersRepairFailed"), kind: "error" }).catch(() => undefined);
      return;
    }
    await emit("signature-settings-updated").catch(() => undefined);
    onClose();
  };

  // Placed by its own height, measured again whenever its content changes.
  useLayoutEffect(
    () => setHeight(box.current?.offsetHeight ?? 0),
    [status, props.signer, props.fingerprint, offer, adding, commit.hash],
  );

  const shown = status === "none" ? "signed" : status;
  const tone = badgeTone(shown);
  // The heading agrees with the explanation below it: an SSH key that the allowed signers do not
  // list reads as a key not known here, whether git reports it as unknown or of unknown validity.
  const heading = t(headingKeys[repairable ? "unknownKey" : shown]);
  const explanation = repairable
    ? offer?.status.reason === "missingAllowedSignersFile"
      ? t("log.sshAllowedSignersMissing")
      : t("log.sshAllowedSignersUntrusted")
    : explanationKeys[shown] && t(explanationKeys[shown]);
  const position = signaturePopoverPosition(lastRect.current, height, {
    width: window.innerWidth,
    height: window.innerHeight,
  });
  return (
    <div
      ref={box}
      className={`sig-popover sig-popover--${tone}`}
      role="dialog"
      aria-modal="false"
      aria-label={heading}
      style={{ position: "fixed", width: SIGNATURE_POPOVER_WIDTH, ...position }}
    >
      <div className="sig-popover__header">
        <SignatureIcon tone={tone} />
        <span className="sig-popover__heading">{heading}</span>
        <button type="button" className="sig-popover__close" aria-label={t("log.close")} onClick={onClose}>
          ×
        </button>
      </div>
      {explanation && <p className="sig-popover__explanation">{explanation}</p>}
      <dl className="sig-popover__fields">
        {props.signer && (
          <div className="sig-popover__field">
            <dt>{t("log.signer")}</dt>
            <dd>
              <span className="sig-popover__value">{props.signer}</span>
              <CopyButton label={t("log.copySigner")} value={props.signer} />
            </dd>
          </div>
        )}
        {commit.keyType && (
          <div className="sig-popover__field">
            <dt>{t("log.keyType")}</dt>
            <dd>{commit.keyType.toUpperCase()}</dd>
          </div>
        )}
        {props.fingerprint && (
          <div className="sig-popover__field">
            <dt>{t("log.fingerprint")}</dt>
            <dd>
              <span className="sig-popover__value sig-popover__fingerprint">{shownFingerprint(props.fingerprint)}</span>
              <CopyButton label={t("log.copyFingerprint")} value={props.fingerprint} />
            </dd>
          </div>
        )}
        <div className="sig-popover__field">
          <dt>{t("log.date")}</dt>
          <dd>{localDateTimeText(commit.date, i18n.language)}</dd>
        </div>
      </dl>
      {repairable && offer && (
        <button type="button" className="sig-popover__repair" disabled={adding} onClick={() => void addKey()}>
          {adding ? t("log.addingAllowedSigner") : t("log.addMySshSigningKey")}
        </button>
      )}
    </div>
  );
}
