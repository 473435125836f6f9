import { useEffect, useState } from "react";
import { listen } from "../../shell";
import { getAiConfiguration } from "../backend/ai";
import type { AiConfigurationView } from "../backend/ai-types";
import { ManageUsageButton } from "./ManageUsageButton";
import { planInformation } from "./plan";

/**
 * "Using ChatGPT plan" with "Manage usage", while requests go to a ChatGPT plan. The configuration
 * is read again whenever it changes here or in another instance; the latest read wins and a failed
 * read hides the line.
 */
export function PlanStatusLine({ className }: { className?: string }) {
  const [view, setView] = useState<AiConfigurationView | null>(null);
  useEffect(() => {
    let latest = 0;
    let gone = false;
    const read = () => {
      latest += 1;
      const request = latest;
      getAiConfiguration().then(
        (next) => {
          if (!gone && request === latest) setView(next);
        },
        () => {
          if (!gone && request === latest) setView(null);
        },
      );
    };
    read();
    const stops = [listen("ai-configuration-updated", read), listen("instance-settings-updated", read)];
    return () => {
      gone = true;
      for (const stop of stops) stop();
    };
  }, []);

  const plan = planInformation(view);
  if (!plan?.label) return null;
  return (
    <div className={`ai-plan-status${className ? ` ${className}` : ""}`}>
      <span className="ai-plan-status__label">{plan.label}</span>
      <ManageUsageButton destination={plan.destination} accountId={plan.accountId} />
    </div>
  );
}
