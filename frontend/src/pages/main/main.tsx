import "../../shared/styles/global.css";
import { useEffect } from "react";
import { suppressNativeContextMenu } from "../../shared/native-context-menu";
import { startPage } from "../../shared/start-page";
import { invoke } from "../../shell";

function MainPage() {
  useEffect(() => {
    // Showing the window is best effort: the page works the same when it fails.
    invoke("show_window", { label: "main" }).catch(() => {});
  }, []);
  return null;
}

suppressNativeContextMenu();
startPage(MainPage);
