import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { RepoOpenLocation, RepoOpenLocationKind } from "../../../shared/backend/types";
import { getRepoOpenLocations } from "../../../shared/backend";
import { icons } from "./icons";
import { useOutsidePress } from "./use-outside-press";

/** "Open in...": where the desktop can open the repository, asked afresh each time it opens. */
export function OpenInMenu({
  repoPath,
  openLocation,
}: {
  repoPath: string | null;
  openLocation: (kind: RepoOpenLocationKind) => void;
}) {
  const { t } = useTranslation("titlebar");
  const defaults = useCallback(
    (): RepoOpenLocation[] => [
      {
        kind: "fileExplorer",
        label: t("actions.fileManager"),
        fallbackLabel: t("actions.fileManager"),
        iconDataUrl: null,
      },
      { kind: "terminal", label: t("actions.terminal"), fallbackLabel: t("actions.terminal"), iconDataUrl: null },
    ],
    [t],
  );
  const [open, setOpen] = useState(false);
  const [locations, setLocations] = useState<RepoOpenLocation[]>(defaults);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useOutsidePress(ref, open, close);
  useEffect(() => {
    if (!repoPath) close();
  }, [repoPath, close]);

  const toggle = () => {
    if (open) {
      close();
      return;
    }
    setOpen(true);
    getRepoOpenLocations().then(
      (reply) => setLocations(Array.isArray(reply) && reply.length > 0 ? reply : defaults()),
      () => setLocations(defaults()),
    );
  };

  return (
    <div className="titlebar__menu-anchor" ref={ref}>
      <button
        type="button"
        className="titlebar__labelled-btn"
        title={t("actions.openIn")}
        disabled={!repoPath}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={toggle}
      >
        <span className="titlebar__icon" aria-hidden="true">
          {icons.folder}
        </span>
        <span className="titlebar__labelled-text">{t("actions.openIn")}</span>
      </button>
      {open && (
        <div className="titlebar__menu" role="menu">
          {locations.map((location) => (
            <button
              key={location.kind}
              type="button"
              role="menuitem"
              className="titlebar__menu-item"
              onClick={() => {
                close();
                openLocation(location.kind);
              }}
            >
              {location.iconDataUrl ? (
                <img className="titlebar__location-icon" src={location.iconDataUrl} alt="" />
              ) : (
                <span className="titlebar__icon" aria-hidden="true">
                  {location.kind === "terminal" || location.kind === "gitBash" ? icons.terminal : icons.folder}
                </span>
              )}
              <span>{location.label || location.fallbackLabel}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
