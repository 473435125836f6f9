import type { TFunction } from "i18next";
import { useEffect } from "react";
import { closeCurrentWindow } from "../../shell";
import { AiTab } from "./ai/AiTab";
import { ApplicationTab } from "./ApplicationTab";
import { PlaceholderContext } from "./controls";
import { GitTab } from "./GitTab";
import type { SettingsTab } from "./settings-model";
import { refusedText, useSettingsController, type SettingsController } from "./use-settings-controller";

const TABS: { id: SettingsTab; label: string }[] = [
  { id: "application", label: "labels.application" },
  { id: "git", label: "labels.git" },
  { id: "ai", label: "labels.ai" },
];

function TabContent({ controller }: { controller: SettingsController }) {
  const t: TFunction<"settings"> = controller.t;
  const { loadState, tab } = controller;
  if (loadState.kind === "error") {
    return (
      <div className="settings-window__load-error" role="alert">
        <h2 className="settings-window__load-error-title">{t("labels.loadErrorTitle")}</h2>
        <div>{loadState.message}</div>
        <button type="button" className="settings-window__button" onClick={() => void controller.load()}>
          {t("actions.retry")}
        </button>
      </div>
    );
  }
  return (
    <PlaceholderContext.Provider value={loadState.kind === "loading"}>
      {tab === "application" && <ApplicationTab controller={controller} />}
      {tab === "git" && <GitTab controller={controller} />}
      {tab === "ai" && controller.ai.state.enabled && <AiTab ai={controller.ai} t={t} saving={controller.saving} />}
    </PlaceholderContext.Provider>
  );
}

export function SettingsPage() {
  const controller = useSettingsController();
  const t: TFunction<"settings"> = controller.t;
  const { tab, setTab, loadState, saving, status } = controller;

  useEffect(() => {
    // Edits not saved are dropped without a question.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") void closeCurrentWindow();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className={`settings-window${loadState.kind === "loading" ? " settings-window--loading" : ""}`}>
      <div className="settings-window__tabs" role="tablist">
        {/* The AI tab exists only while the AI switch is on; its content hides with it. */}
        {TABS.filter(({ id }) => id !== "ai" || controller.ai.state.enabled).map(({ id, label }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`settings-window__tab${tab === id ? " settings-window__tab--active" : ""}`}
            onClick={() => setTab(id)}
          >
            {t(label)}
          </button>
        ))}
      </div>
      <div className="settings-window__content">
        <TabContent controller={controller} />
      </div>
      <div className="settings-window__footer">
        {controller.refused.length > 0 && (
          <div className="settings-window__save-errors" role="alert">
            <div className="settings-window__save-errors-title">{t("labels.saveErrorsTitle")}</div>
            <ul className="settings-window__save-errors-list">
              {controller.refused.map((line) => (
                <li key={line.reason}>{refusedText(line)}</li>
              ))}
            </ul>
          </div>
        )}
        <div className="settings-window__buttons">
          <button
            type="button"
            className="settings-window__button settings-window__button--primary"
            disabled={saving || loadState.kind !== "loaded"}
            onClick={() => void controller.save()}
          >
            {saving ? t("actions.saving") : t("actions.save")}
          </button>
          <button type="button" className="settings-window__button" onClick={() => void closeCurrentWindow()}>
            {t("actions.close")}
          </button>
        </div>
        <div className="settings-window__status" role="status">
          {status}
        </div>
      </div>
    </div>
  );
}
