import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { repositoryName } from "../root/recent-list";
import { icons } from "./icons";
import { useOutsidePress } from "./use-outside-press";

const MENU_RECENT = 5;

/** "Open": the folder picker and up to five recent repositories other than the open one. */
export function OpenMenu({
  repoPath,
  recent,
  openExisting,
  open: openRepository,
  removeRecent,
}: {
  repoPath: string | null;
  recent: readonly string[];
  openExisting: () => void;
  open: (path: string) => void;
  removeRecent: (path: string) => void;
}) {
  const { t } = useTranslation("titlebar");
  const { t: tApp } = useTranslation("app");
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(ref, open, close);
  const others = recent.filter((path) => path !== repoPath).slice(0, MENU_RECENT);

  return (
    <div className="titlebar__menu-anchor" ref={ref}>
      <button
        type="button"
        className="titlebar__labelled-btn"
        title={t("actions.openRepositoryMenu")}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <span className="titlebar__icon" aria-hidden="true">
          {icons.folder}
        </span>
        <span className="titlebar__labelled-text">{t("actions.open")}</span>
      </button>
      {open && (
        <div className="titlebar__menu" role="menu">
          <button
            type="button"
            role="menuitem"
            className="titlebar__menu-item"
            onClick={() => {
              close();
              openExisting();
            }}
          >
            {t("actions.openRepository")}
          </button>
          {others.length > 0 && <div className="titlebar__menu-separator" role="separator" />}
          {others.map((path) => {
            const name = repositoryName(path);
            const removeLabel = tApp("recentRepositories.remove", { name });
            return (
              <div key={path} className="titlebar__recent-row">
                <button
                  type="button"
                  role="menuitem"
                  className="titlebar__menu-item titlebar__recent-open"
                  title={path}
                  onClick={() => {
                    close();
                    openRepository(path);
                  }}
                >
                  {name}
                </button>
                <button
                  type="button"
                  className="titlebar__recent-remove"
                  aria-label={removeLabel}
                  title={removeLabel}
                  onClick={() => removeRecent(path)}
                >
                  {icons.remove}
                </button>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
