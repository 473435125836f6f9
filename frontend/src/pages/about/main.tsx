import "../../shared/styles/global.css";
import "./about.css";
import { installErrorCapture } from "../../shared/error-capture";
import { RenderFailureBoundary } from "../../shared/RenderFailureBoundary";
import { showWindowNextTurn, startPage } from "../../shared/start-page";
import { AboutPage } from "./AboutPage";

// The window manager's theme script colours this page; it reads no settings of its own.
installErrorCapture("about-window", null);
startPage(
  () => (
    <RenderFailureBoundary>
      <AboutPage />
    </RenderFailureBoundary>
  ),
  showWindowNextTurn("about"),
);
