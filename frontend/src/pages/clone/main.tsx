import "../../shared/styles/global.css";
import { installErrorCapture } from "../../shared/error-capture";
import { showWindowNextTurn, startPage } from "../../shared/start-page";
import { storageKeys } from "../../shared/stored-preferences";

function ClonePage() {
  return null;
}

installErrorCapture("clone-window", storageKeys.cloneWindowError);
startPage(ClonePage, showWindowNextTurn("clone-repository"));
