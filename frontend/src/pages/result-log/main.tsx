import "../../shared/styles/global.css";
import "./result-log.css";
import { installErrorCapture } from "../../shared/error-capture";
import { showWindowNextTurn, startPage } from "../../shared/start-page";
import { storageKeys } from "../../shared/stored-preferences";
import { ResultLogPage } from "./ResultLogPage";
import { syncThemeWithBackend } from "./theme-sync";

installErrorCapture("result-log-window", storageKeys.resultLogWindowError);
startPage(ResultLogPage, () => {
  showWindowNextTurn("result-log")();
  void syncThemeWithBackend();
});
