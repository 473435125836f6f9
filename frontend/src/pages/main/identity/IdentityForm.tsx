import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { GitIdentity, IdentityField } from "../../../shared/backend/types";
import { shownValue } from "./identity-change";
import type { IdentityPanelState } from "./use-identity-panel";

const KNOWN_FORMATS = ["openpgp", "ssh", "x509"] as const;

/** The editor of one scope's identity. */
export function IdentityForm({ panel, loaded }: { panel: IdentityPanelState; loaded: GitIdentity }) {
  const { t } = useTranslation("identity");
  const repository = panel.scope === "local";
  const disabled = panel.busy;
  const shown = (field: IdentityField) => shownValue(field, panel.edits, loaded);
  const text = (field: IdentityField) => {
    const value = shown(field);
    return typeof value === "string" ? value : "";
  };
  const inheritLabel = repository ? t("actions.useInheritedSetting") : t("labels.notConfigured");

  const label = (field: IdentityField, name: string, inputId: string) => (
    <div className="identity-form__label">
      <label htmlFor={inputId}>{name}</label>
      {repository && (
        <button
          type="button"
          className="identity-form__inherit"
          aria-label={t("actions.inheritField", { field: name })}
          disabled={disabled || shown(field) === null}
          onClick={() => panel.setEdit(field, null)}
        >
          {t("actions.useInheritedSetting")}
        </button>
      )}
    </div>
  );

  const textInput = (field: IdentityField, id: string, type = "text") => (
    <input
      id={id}
      type={type}
      className={field === "signingKey" ? "identity-panel__mono" : undefined}
      value={text(field)}
      disabled={disabled}
      onChange={(event) => panel.setEdit(field, event.target.value)}
    />
  );

  const signing = shown("commitSigningEnabled");
  const format = shown("signingFormat");
  const formatText = typeof format === "string" ? format : "";
  const otherFormat =
    formatText !== "" && !(KNOWN_FORMATS as readonly string[]).includes(formatText) ? formatText : null;
  const key = text("signingKey");

  return (
    <form
      className="identity-form"
      onSubmit={(event) => {
        event.preventDefault();
        void panel.save();
      }}
    >
      {repository && (
        <div className="identity-form__reset">
          <p className="identity-form__note">{t("notes.repositoryReset")}</p>
          <button type="button" disabled={disabled} onClick={panel.clearAll}>
            {t("actions.clearRepositoryOverrides")}
          </button>
        </div>
      )}
      <Field>
        {label("name", t("labels.userName"), "identity-name")}
        {textInput("name", "identity-name")}
      </Field>
      <Field>
        {label("email", t("labels.userEmail"), "identity-email")}
        {textInput("email", "identity-email", "email")}
      </Field>
      <div className="identity-panel__divider" role="separator" />
      <Field>
        {label("commitSigningEnabled", t("labels.commitSigning"), "identity-signing")}
        <select
          id="identity-signing"
          value={signing === null ? "" : String(signing)}
          disabled={disabled}
          onChange={(event) =>
            panel.setEdit("commitSigningEnabled", event.target.value === "" ? null : event.target.value === "true")
          }
        >
          <option value="">{inheritLabel}</option>
          <option value="true">{t("labels.enabled")}</option>
          <option value="false">{t("labels.disabled")}</option>
        </select>
      </Field>
      <Field>
        {label("signingFormat", t("labels.format"), "identity-format")}
        <select
          id="identity-format"
          value={formatText}
          disabled={disabled}
          onChange={(event) => panel.setEdit("signingFormat", event.target.value === "" ? null : event.target.value)}
        >
          <option value="">{inheritLabel}</option>
          {KNOWN_FORMATS.map((value) => (
            <option key={value} value={value}>
              {t(`formats.${value}`)}
            </option>
          ))}
          {otherFormat && <option value={otherFormat}>{t("formats.current", { format: otherFormat })}</option>}
        </select>
        {panel.detecting ? (
          <p className="identity-form__note">{t("notes.detectingFormat")}</p>
        ) : panel.detectionFailed ? (
          <p className="identity-form__note identity-form__note--error">{t("notes.formatUnavailable")}</p>
        ) : (
          format === null &&
          panel.effectiveFormat && (
            <p className="identity-form__note">{t("notes.inheritedFormat", { format: panel.effectiveFormat })}</p>
          )
        )}
      </Field>
      <Field>
        {label("signingKey", t("labels.signingKey"), "identity-key")}
        <div className="identity-form__with-button">
          {textInput("signingKey", "identity-key")}
          {panel.effectiveFormat === "ssh" && (
            <button type="button" disabled={disabled} onClick={() => void panel.importPublicKey()}>
              {t("actions.importPublicKey")}
            </button>
          )}
          {panel.effectiveFormat === "openpgp" && (
            <button type="button" ref={panel.chooseKeyButton} disabled={disabled} onClick={panel.openChooser}>
              {t("actions.chooseKey")}
            </button>
          )}
        </div>
        {panel.effectiveFormat === "ssh" && key.startsWith("key::") && (
          <p className="identity-form__note">{t("notes.sshAgent")}</p>
        )}
        {panel.keyNote && (
          <p className="identity-form__note identity-form__note--error" role="alert">
            {panel.keyNote}
          </p>
        )}
      </Field>
      <Field>
        {label("sshKeyPath", t("labels.allowedSignersFile"), "identity-signers-file")}
        <div className="identity-form__with-button">
          {textInput("sshKeyPath", "identity-signers-file")}
          <button
            type="button"
            aria-label={t("actions.browseAllowedSigners")}
            title={t("actions.browseAllowedSigners")}
            disabled={disabled}
            onClick={() => void panel.browseAllowedSigners()}
          >
            …
          </button>
        </div>
        {panel.fileNote && (
          <p className="identity-form__note identity-form__note--error" role="alert">
            {panel.fileNote}
          </p>
        )}
      </Field>
      {panel.error && (
        <p className="identity-form__error" role="alert">
          {panel.error}
        </p>
      )}
      <div className="identity-form__buttons">
        <button type="button" disabled={disabled} onClick={panel.cancelEditing}>
          {t("actions.cancel")}
        </button>
        <button type="submit" className="dialog__primary" disabled={disabled}>
          {panel.saving ? t("actions.saving") : t("actions.save")}
        </button>
      </div>
    </form>
  );
}

function Field(props: { children: ReactNode }) {
  return <div className="identity-form__field">{props.children}</div>;
}
