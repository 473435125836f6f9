import { useTranslation } from "react-i18next";
import type { GitIdentity } from "../../../shared/backend/types";
import type { IdentityController } from "../model/use-identity";
import { GpgKeyDialog } from "./GpgKeyDialog";
import { IdentityForm } from "./IdentityForm";
import { hasAnyValue } from "./identity-change";
import { useIdentityPanel, type IdentityPanelState } from "./use-identity-panel";
import "./identity-panel.css";

/** The Git identity of the repository or of the user, over the main window. */
export function IdentityPanel(props: { repoPath: string | null; identity: IdentityController; onClose(): void }) {
  const { t } = useTranslation("identity");
  const { t: tCommon } = useTranslation("common");
  const panel = useIdentityPanel(props.repoPath, props.identity);
  const { scope, busy, loaded } = panel;

  const close = () => {
    if (busy) return;
    panel.resetEditing();
    props.onClose();
  };

  return (
    <div
      className="identity-panel-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <section className="identity-panel" role="dialog" aria-labelledby="identity-panel-title">
        <header className="identity-panel__header">
          <h2 id="identity-panel-title">{t("labels.gitIdentity")}</h2>
          <button
            type="button"
            className={`identity-panel__edit${panel.editing ? " identity-panel__edit--on" : ""}`}
            aria-pressed={panel.editing}
            disabled={busy || !loaded}
            onClick={panel.toggleEditing}
          >
            {panel.editing ? t("labels.editing") : t("labels.edit")}
          </button>
          <button
            type="button"
            className="identity-panel__close"
            aria-label={tCommon("actions.close")}
            title={tCommon("actions.close")}
            disabled={busy}
            onClick={close}
          >
            ×
          </button>
        </header>
        <div className="identity-panel__tabs" role="tablist">
          {(["local", "global"] as const).map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              aria-selected={scope === tab}
              className={`identity-panel__tab${scope === tab ? " identity-panel__tab--active" : ""}`}
              disabled={busy || (tab === "local" && props.repoPath === null)}
              onClick={() => panel.chooseScope(tab)}
            >
              {tab === "local" ? t("labels.repository") : t("labels.global")}
            </button>
          ))}
        </div>
        <ScopeLine scope={scope} local={props.identity.sources.local.identity} />
        {!loaded ? (
          <p className="identity-panel__loading">{t("labels.loading")}</p>
        ) : panel.editing ? (
          <IdentityForm panel={panel} loaded={loaded} />
        ) : (
          <IdentityView panel={panel} loaded={loaded} />
        )}
      </section>
      {panel.chooserOpen && (
        <GpgKeyDialog
          repoPath={props.repoPath ?? ""}
          currentKey={
            typeof panel.edits.signingKey === "string" || panel.edits.signingKey === null
              ? panel.edits.signingKey
              : (loaded?.signingKey ?? null)
          }
          returnFocus={panel.chooseKeyButton}
          onUse={panel.useChosenKey}
          onClose={panel.closeChooser}
        />
      )}
    </div>
  );
}

function ScopeLine(props: { scope: "local" | "global"; local: GitIdentity | null }) {
  const { t } = useTranslation("identity");
  return (
    <div className="identity-panel__scope">
      {props.scope === "local" ? (
        <>
          <FolderIcon />
          <span className="identity-panel__scope-file">.git/config</span>
          {hasAnyValue(props.local) && <span className="identity-panel__badge">{t("labels.override")}</span>}
        </>
      ) : (
        <>
          <GlobeIcon />
          <span className="identity-panel__scope-file">~/.gitconfig</span>
        </>
      )}
    </div>
  );
}

function IdentityView({ panel, loaded }: { panel: IdentityPanelState; loaded: GitIdentity }) {
  const { t } = useTranslation("identity");
  const placeholder = panel.scope === "local" ? t("labels.noRepositoryOverride") : t("labels.notConfigured");
  const format = loaded.signingFormat;
  const ssh = format?.trim().toLowerCase() === "ssh";
  const value = (text: string | null) =>
    text === null ? <span className="identity-panel__placeholder">{placeholder}</span> : text;
  const status = panel.signerStatus;
  const yesNo = (flag: boolean) => (flag ? t("allowedSigners.yes") : t("allowedSigners.no"));
  return (
    <dl className="identity-panel__view">
      <Row label={t("labels.userName")}>{value(loaded.name)}</Row>
      <Row label={t("labels.userEmail")}>{value(loaded.email)}</Row>
      <div className="identity-panel__divider" role="separator" />
      <Row label={t("labels.commitSigning")}>
        {loaded.commitSigningEnabled === null ? (
          value(null)
        ) : (
          <span
            className={`identity-panel__badge identity-panel__badge--${loaded.commitSigningEnabled ? "on" : "off"}`}
          >
            {loaded.commitSigningEnabled ? t("labels.enabled") : t("labels.disabled")}
          </span>
        )}
      </Row>
      <Row label={t("labels.format")}>
        {format === null ? (
          value(null)
        ) : (
          <span className={`identity-panel__pill${ssh ? " identity-panel__pill--ssh" : ""}`}>{format}</span>
        )}
      </Row>
      <Row label={ssh ? t("labels.key") : t("labels.keyId")}>
        <span className="identity-panel__mono">{value(loaded.signingKey)}</span>
      </Row>
      <Row label={t("labels.file")}>{value(loaded.sshKeyPath)}</Row>
      {ssh && status && (
        <div className="identity-panel__signers">
          <Row label={t("allowedSigners.configured")}>{yesNo(status.allowedSignersConfigured)}</Row>
          <Row label={t("allowedSigners.exists")}>{yesNo(status.allowedSignersExists)}</Row>
          {status.targetPath && <Row label={t("allowedSigners.path")}>{status.targetPath}</Row>}
          <Row label={t("allowedSigners.keyTrusted")}>{yesNo(status.signingKeyTrusted)}</Row>
          {status.setupNeeded && (
            <button
              type="button"
              className="identity-panel__add-signer"
              disabled={panel.adding || panel.busy}
              onClick={() => void panel.addKeyFromView()}
            >
              {panel.adding ? t("allowedSigners.adding") : t("allowedSigners.add")}
            </button>
          )}
        </div>
      )}
    </dl>
  );
}

function Row(props: { label: string; children: React.ReactNode }) {
  return (
    <div className="identity-panel__row">
      <dt>{props.label}</dt>
      <dd>{props.children}</dd>
    </div>
  );
}

function FolderIcon() {
  return (
    <svg className="identity-panel__icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d="M1.5 3.5h4l1.5 1.5h7.5v8h-13z" fill="none" stroke="currentColor" strokeWidth="1.2" />
    </svg>
  );
}

function GlobeIcon() {
  return (
    <svg className="identity-panel__icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <circle cx="8" cy="8" r="6.5" fill="none" stroke="currentColor" strokeWidth="1.2" />
      <path d="M1.5 8h13M8 1.5c2 2 2 11 0 13M8 1.5c-2 2-2 11 0 13" fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}
