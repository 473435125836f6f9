import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { closeCurrentWindow, emit } from "../../shell";
import { openShellLink } from "../../shared/backend/desktop";
import { getAppUpdateChannel, getBuildVersion, getCommitHash } from "../../shared/backend/updates";
import { openAttributionsWindow } from "../../shared/window-openers";
import { checkForUpdate, type UpdateChannel } from "./update-check";
import { projectLinks } from "./project-links";

interface BuildInfo {
  version: string;
  hash: string;
  channel: UpdateChannel;
}

function openLink(path: string) {
  openShellLink(path).catch(() => {});
}

export function AboutPage() {
  const { t } = useTranslation("about");
  const [build, setBuild] = useState<BuildInfo | null>(null);
  const [checking, setChecking] = useState(false);
  const [status, setStatus] = useState("");

  useEffect(() => {
    let current = true;
    Promise.all([getBuildVersion(), getCommitHash(), getAppUpdateChannel()])
      .then(([version, hash, channel]) => {
        if (current) setBuild({ version, hash, channel });
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, []);

  const check = async () => {
    setChecking(true);
    const outcome = await checkForUpdate(build?.channel ?? null);
    if (outcome.kind === "latest") setStatus(outcome.store ? t("status.latestMicrosoftStore") : t("status.latest"));
    if (outcome.kind === "failed") setStatus(t("status.checkFailed", { message: outcome.message }));
    if (outcome.kind === "update") {
      try {
        await emit("update-available", outcome.update);
        await closeCurrentWindow();
      } catch (failure) {
        setStatus(t("status.checkFailed", { message: String(failure) }));
      }
    }
    setChecking(false);
  };

  const selfUpdating = build?.channel === "SelfManaged" || build?.channel === "MicrosoftStore";
  return (
    <div className="about">
      <img className="about__icon" src="/icon.svg" width={80} height={80} alt="" />
      <h1 className="about__name">Pelmor</h1>
      {build && <div className="about__version">{t("version", { version: build.version })}</div>}
      {build && <div className="about__hash">{build.hash}</div>}
      {selfUpdating && (
        <button type="button" className="about__attributions-btn" disabled={checking} onClick={() => void check()}>
          {checking ? t("actions.checking") : t("actions.checkForUpdates")}
        </button>
      )}
      {build?.channel === "SystemManaged" && <div className="about__status">{t("status.managed")}</div>}
      <button
        type="button"
        className="about__attributions-btn"
        onClick={() => void openAttributionsWindow().catch(() => {})}
      >
        {t("actions.viewAttributions")}
      </button>
      {status !== "" && <div className="about__status">{status}</div>}
      <div className="about__links">
        <button
          type="button"
          className="about__link-btn"
          title={t("links.github")}
          aria-label={t("links.github")}
          onClick={() => openLink(projectLinks.sourceRepository)}
        >
          <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
            <path
              fill="currentColor"
              d="M5 2.5a1.5 1.5 0 1 0-2 1.41v8.18a1.5 1.5 0 1 0 1 0V9.6c.6.4 1.3.6 2 .6h2.6a1.5 1.5 0 1 0 0-1H6c-1.1 0-2-.9-2-2V3.91A1.5 1.5 0 0 0 5 2.5Z"
            />
          </svg>
        </button>
        <button
          type="button"
          className="about__link-btn"
          title={t("links.website")}
          aria-label={t("links.website")}
          onClick={() => openLink(projectLinks.website)}
        >
          <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
            <path
              fill="none"
              stroke="currentColor"
              d="M8 1.5a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13Zm-6.5 6.5h13M8 1.5c1.8 1.8 2.7 4 2.7 6.5S9.8 12.7 8 14.5C6.2 12.7 5.3 10.5 5.3 8S6.2 3.3 8 1.5Z"
            />
          </svg>
        </button>
      </div>
    </div>
  );
}
