import "../../shared/styles/global.css";
import { installErrorCapture } from "../../shared/error-capture";
import { showWindowNextTurn, startPage } from "../../shared/start-page";
import { storageKeys } from "../../shared/stored-preferences";

function SettingsPage() {
  return null;
}

installErrorCapture("settings-window", storageKeys.settingsWindowError);
startPage(SettingsPage, showWindowNextTurn("settings"));
