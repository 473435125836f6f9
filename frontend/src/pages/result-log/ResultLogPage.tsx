import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { clearResultLog, readResultLog, type ResultLogEntry } from "../../shared/result-log";
import { localDateTimeText } from "../../shared/date-text";
import {
  backendModifier,
  backendPillText,
  filterEntries,
  LEVEL_FILTERS,
  repositoryName,
  type LevelFilter,
} from "./entry-view";

function EntryCard({ entry }: { entry: ResultLogEntry }) {
  const { t } = useTranslation("resultLog");
  return (
    <li className="result-log__item">
      <span className={`result-log__dot result-log__dot--${entry.level}`} />
      <div className="result-log__content">
        <div className="result-log__message">{entry.message}</div>
        {entry.details !== null && (
          <details className="result-log__details">
            <summary>{t("labels.details")}</summary>
            <pre>{entry.details}</pre>
          </details>
        )}
        <div className="result-log__meta">
          <span className="result-log__time">{localDateTimeText(entry.ts)}</span>
          {entry.repoPath !== null && (
            <span className="result-log__repo" title={entry.repoPath}>
              {repositoryName(entry.repoPath)}
            </span>
          )}
          <span className={`result-log__backend result-log__backend--${backendModifier(entry.backend)}`}>
            {backendPillText(entry.backend)}
          </span>
        </div>
      </div>
    </li>
  );
}

function ConsoleLine({ entry }: { entry: ResultLogEntry }) {
  return (
    <li className="result-log__console-line">
      <span className="result-log__console-time">[{localDateTimeText(entry.ts)}]</span>
      <span className={`result-log__console-level result-log__console-level--${entry.level}`}>
        [{entry.level.toUpperCase()}]
      </span>
      <span className={`result-log__console-backend result-log__console-backend--${backendModifier(entry.backend)}`}>
        [{entry.backend}]
      </span>
      {entry.repoPath !== null && <span className="result-log__console-repo">[{repositoryName(entry.repoPath)}]</span>}{" "}
      <span className="result-log__console-message">{entry.message}</span>
      {entry.details !== null && <div className="result-log__console-details">{entry.details}</div>}
    </li>
  );
}

export function ResultLogPage() {
  const { t } = useTranslation("resultLog");
  const [entries, setEntries] = useState(readResultLog);
  const [filter, setFilter] = useState<LevelFilter>("all");
  const [consoleView, setConsoleView] = useState(false);

  useEffect(() => {
    // Other windows append to the shared storage; any change of it is read again.
    const reload = () => setEntries(readResultLog());
    window.addEventListener("storage", reload);
    return () => window.removeEventListener("storage", reload);
  }, []);

  const shown = filterEntries(entries, filter);
  const clear = () => {
    clearResultLog();
    setEntries([]);
  };

  return (
    <div className="result-log">
      <header className="result-log__header">
        <h1 className="result-log__title">{t("labels.title")}</h1>
        <div className="result-log__header-right">
          <label className="result-log__switch-row">
            <span className="result-log__switch-label">{t("labels.consoleView")}</span>
            <input
              type="checkbox"
              role="switch"
              className="result-log__switch"
              checked={consoleView}
              onChange={(event) => setConsoleView(event.target.checked)}
            />
            <span className="result-log__switch-track" />
          </label>
          <div className="result-log__filters">
            {LEVEL_FILTERS.map((level) => (
              <button
                key={level}
                type="button"
                className={`result-log__filter${level === filter ? " result-log__filter--active" : ""}`}
                aria-pressed={level === filter}
                onClick={() => setFilter(level)}
              >
                {t(`filters.${level}`)}
              </button>
            ))}
          </div>
          <button type="button" className="result-log__clear" disabled={entries.length === 0} onClick={clear}>
            {t("actions.clear")}
          </button>
        </div>
      </header>
      {shown.length === 0 ? (
        <div className="result-log__list">
          <p className="result-log__empty">{t("labels.empty")}</p>
        </div>
      ) : (
        <ul className={`result-log__list${consoleView ? " result-log__list--console result-log__console" : ""}`}>
          {/* Ids come from storage that any window may have written: the position keeps keys distinct. */}
          {shown.map((entry, index) =>
            consoleView ? (
              <ConsoleLine key={`${index}:${entry.id}`} entry={entry} />
            ) : (
              <EntryCard key={`${index}:${entry.id}`} entry={entry} />
            ),
          )}
        </ul>
      )}
    </div>
  );
}
