import "../../shared/styles/global.css";
import "./clone.css";
import { installErrorCapture } from "../../shared/error-capture";
import { RenderFailureBoundary } from "../../shared/RenderFailureBoundary";
import { showWindowNextTurn, startPage } from "../../shared/start-page";
import { storageKeys } from "../../shared/stored-preferences";
import { ClonePage } from "./ClonePage";

installErrorCapture("clone-window", storageKeys.cloneWindowError);
startPage(
  () => (
    <RenderFailureBoundary>
      <ClonePage />
    </RenderFailureBoundary>
  ),
  showWindowNextTurn("clone-repository"),
);
