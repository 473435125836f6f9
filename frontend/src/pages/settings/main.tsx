import "../../shared/styles/global.css";
import "./settings.css";
import { installErrorCapture } from "../../shared/error-capture";
import { RenderFailureBoundary } from "../../shared/RenderFailureBoundary";
import { showWindowNextTurn, startPage } from "../../shared/start-page";
import { writeStorage } from "../../shared/storage";
import { storageKeys } from "../../shared/stored-preferences";
import { SettingsPage } from "./SettingsPage";

function recordRenderFailure(error: Error, componentStack: string) {
  const text = `[settings-window] ${error.message}\n${error.stack ?? ""}\n${componentStack}`;
  console.error(text);
  writeStorage(storageKeys.settingsWindowError, text);
}

installErrorCapture("settings-window", storageKeys.settingsWindowError);
startPage(
  () => (
    <RenderFailureBoundary
      preamble="Settings failed to render in Pelmor. See `pelmor.settingsWindowError` in localStorage for details."
      onRenderFailure={recordRenderFailure}
    >
      <SettingsPage />
    </RenderFailureBoundary>
  ),
  showWindowNextTurn("settings"),
);
