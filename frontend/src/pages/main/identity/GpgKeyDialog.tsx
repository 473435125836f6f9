import { useEffect, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { cancelGpgSigningKeys, listGpgSigningKeys } from "../../../shared/backend";
import type { GpgSigningKey } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import { useModal } from "../../../shared/modal";
import { newSessionId } from "../log/use-commit-search";
import { formatExpiry, matchingKeys, normalisedKeyId } from "./gpg-keys";
import { gpgListingFailureKey } from "./key-import";

interface Listing {
  keys: GpgSigningKey[] | null;
  loading: boolean;
  error: string | null;
}

/** The OpenPGP keys that can sign, listed by `gpg`, to pick one as the signing key. */
export function GpgKeyDialog(props: {
  repoPath: string;
  currentKey: string | null;
  /** Where the focus goes when the dialog closes; else back to where it was before. */
  returnFocus?: RefObject<HTMLElement | null>;
  onUse(fingerprint: string): void;
  onClose(): void;
}) {
  const { t, i18n } = useTranslation("identity");
  const { t: tCommon } = useTranslation("common");
  const { repoPath, onClose, returnFocus } = props;
  const [attempt, setAttempt] = useState(0);
  const [listing, setListing] = useState<Listing>({ keys: null, loading: true, error: null });
  const [query, setQuery] = useState("");
  const [chosen, setChosen] = useState(() => normalisedKeyId(props.currentKey));
  const dialog = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);

  // Focus moves into the search field and goes back where it was when the dialog closes.
  useModal(dialog, { onEscape: onClose, initialFocus: search, returnFocus });

  // Each listing has its own id, so that closing the dialog or a retry stops the one no longer wanted.
  useEffect(() => {
    const requestId = newSessionId();
    let live = true;
    setListing({ keys: null, loading: true, error: null });
    listGpgSigningKeys(repoPath, requestId).then(
      (keys) => live && setListing({ keys, loading: false, error: null }),
      (failure) =>
        live && setListing({ keys: null, loading: false, error: t(gpgListingFailureKey(errorText(failure))) }),
    );
    return () => {
      live = false;
      void cancelGpgSigningKeys(requestId).catch(() => undefined);
    };
  }, [repoPath, attempt, t]);

  const shown = listing.keys ? matchingKeys(listing.keys, query) : [];
  const chosenShown = shown.some((key) => normalisedKeyId(key.fingerprint) === chosen);
  const chosenKey = shown.find((key) => normalisedKeyId(key.fingerprint) === chosen);

  return (
    <div className="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div
        ref={dialog}
        className="dialog gpg-key-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="gpg-key-dialog-title"
      >
        <h2 id="gpg-key-dialog-title">{t("keyChooser.title")}</h2>
        <label className="gpg-key-dialog__search">
          <span>{t("keyChooser.search")}</span>
          <input
            ref={search}
            type="search"
            value={query}
            placeholder={t("keyChooser.searchPlaceholder")}
            onChange={(event) => setQuery(event.target.value)}
          />
        </label>
        <div className="gpg-key-dialog__list" role="radiogroup" aria-label={t("keyChooser.title")}>
          {listing.loading ? (
            <p className="gpg-key-dialog__note">{t("keyChooser.loading")}</p>
          ) : listing.error ? (
            <p className="gpg-key-dialog__note gpg-key-dialog__note--error" role="alert">
              {listing.error}
            </p>
          ) : listing.keys && listing.keys.length === 0 ? (
            <p className="gpg-key-dialog__note">{t("keyChooser.empty")}</p>
          ) : shown.length === 0 ? (
            <p className="gpg-key-dialog__note">{t("keyChooser.noMatches")}</p>
          ) : (
            shown.map((key) => (
              <label key={key.fingerprint} className="gpg-key-dialog__key">
                <input
                  type="radio"
                  name="gpg-signing-key"
                  value={key.fingerprint}
                  checked={normalisedKeyId(key.fingerprint) === chosen}
                  onChange={() => setChosen(normalisedKeyId(key.fingerprint))}
                />
                <span className="gpg-key-dialog__key-text">
                  <span className="gpg-key-dialog__user">{key.userIds[0] ?? t("keyChooser.unnamed")}</span>
                  <span className="gpg-key-dialog__fingerprint">{key.fingerprint}</span>
                  <span className="gpg-key-dialog__expiry">
                    {t("keyChooser.expiry", {
                      date: key.expiresAt == null ? t("keyChooser.never") : formatExpiry(key.expiresAt, i18n.language),
                    })}
                  </span>
                  {key.hardwareBacked && (
                    <span className="gpg-key-dialog__hardware">{t("keyChooser.hardwareKey")}</span>
                  )}
                </span>
              </label>
            ))
          )}
        </div>
        <div className="dialog__buttons">
          {listing.error && (
            <button type="button" onClick={() => setAttempt((count) => count + 1)}>
              {t("keyChooser.retry")}
            </button>
          )}
          <button type="button" onClick={onClose}>
            {tCommon("actions.cancel")}
          </button>
          <button
            type="button"
            className="dialog__primary"
            disabled={!chosenShown || listing.loading}
            onClick={() => chosenKey && props.onUse(chosenKey.fingerprint)}
          >
            {t("keyChooser.useKey")}
          </button>
        </div>
      </div>
    </div>
  );
}
