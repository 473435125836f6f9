import { useTranslation } from "react-i18next";
import { repositoryName } from "../root/recent-list";
import { SHOWN_RECENT } from "../root/use-recent-repos";
import { icons } from "../titlebar/icons";

export interface RecentEntry {
  path: string;
  name: string | null;
}

/** What the window shows with no repository open. */
export function EmptyState({
  recent,
  clone,
  initialise,
  openExisting,
  open,
  removeRecent,
}: {
  recent: readonly RecentEntry[];
  clone: () => void;
  initialise: () => void;
  openExisting: () => void;
  open: (path: string) => void;
  removeRecent: (path: string) => void;
}) {
  const { t } = useTranslation("projectView");
  const { t: tApp } = useTranslation("app");
  const shown = recent.slice(0, SHOWN_RECENT);
  return (
    <div className="app__empty-state">
      <div className="app__empty-card">
        <div className="app__empty-icon" aria-hidden="true">
          {icons.folder}
        </div>
        <h1 className="app__empty-title">{t("emptyState.title")}</h1>
        <p className="app__empty-subtitle">{t("emptyState.subtitle")}</p>
        <div className="app__empty-actions">
          <button type="button" className="app__button app__button--primary" onClick={clone}>
            {t("emptyState.clone")}
          </button>
          <button type="button" className="app__button" onClick={initialise}>
            {t("emptyState.init")}
          </button>
          <button type="button" className="app__button" onClick={openExisting}>
            {t("emptyState.openExisting")}
          </button>
        </div>
        {shown.length > 0 && (
          <>
            <div className="app__empty-divider" role="separator" />
            <h2 className="app__empty-recent-title">{t("emptyState.recentRepositories")}</h2>
            <ul className="app__empty-recent">
              {shown.map((entry) => {
                const name = entry.name || repositoryName(entry.path);
                const removeLabel = tApp("recentRepositories.remove", { name });
                return (
                  <li key={entry.path} className="app__empty-recent-item">
                    <button
                      type="button"
                      className="app__empty-recent-open"
                      title={entry.path}
                      onClick={() => open(entry.path)}
                    >
                      <span className="app__empty-recent-name">{name}</span>
                      <span className="app__empty-recent-path">{entry.path}</span>
                    </button>
                    <button
                      type="button"
                      className="app__empty-recent-remove"
                      aria-label={removeLabel}
                      title={removeLabel}
                      onClick={() => removeRecent(entry.path)}
                    >
                      {icons.remove}
                    </button>
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </div>
    </div>
  );
}
