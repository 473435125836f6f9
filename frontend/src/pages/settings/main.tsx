import { showWindowNextTurn, startPage } from "../../shared/start-page";

function SettingsPage() {
  return null;
}

startPage(SettingsPage, showWindowNextTurn("settings"));
