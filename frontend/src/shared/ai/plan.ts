import i18n from "../i18n";
import { acknowledgeChatgptPlan } from "../backend/ai";
import type { AiConfigurationView } from "../backend/ai-types";
import { message } from "../dialogs";

/** The page a provider's usage and limits are managed on. */
export interface UsageDestination {
  url: string;
  /** The `ai` key of the text shown when the page could not be opened. */
  failureKey: string;
}

// The one address the back end's opener allows; the two are kept equal by hand.
const CHATGPT_USAGE_URL = "https://chatgpt.com/codex/settings/usage";

/** Only a ChatGPT account has a usage page of its own. */
export function usageDestination(provider: string | null | undefined): UsageDestination | null {
  return provider === "ChatGpt" ? { url: CHATGPT_USAGE_URL, failureKey: "errors.chatGptUsageOpenFailed" } : null;
}

export interface PlanNotice {
  title: string;
  content: string;
}

export interface PlanInformation {
  destination: UsageDestination;
  accountId: string | null;
  /** "Using ChatGPT plan" while requests go to the account's plan. */
  label: string | null;
  /** Shown once per account while the plan is in use. */
  notice: PlanNotice | null;
}

/** What a configuration says about plan usage; null for a provider without a usage page. */
export function planInformation(view: AiConfigurationView | null | undefined): PlanInformation | null {
  const destination = usageDestination(view?.provider);
  if (!view || !destination) return null;
  const account = view.chatGptAccount;
  const onPlan = view.enabled && account !== null && account.signedIn && account.planEnabled;
  const label = onPlan ? i18n.t("context.chatGptUsingPlan", { ns: "ai" }) : null;
  const notice =
    onPlan && !account.planNoticeAcknowledged
      ? {
          title: i18n.t("context.chatGptPlanTitle", { ns: "ai" }),
          content: i18n.t("context.chatGptPlanNotice", { ns: "ai" }),
        }
      : null;
  return { destination, accountId: account?.id ?? null, label, notice };
}

/**
 * Shows the plan notice when it is due, then records that the account saw it. The caller goes on
 * afterwards whatever happened: a failed dialog or acknowledgement is ignored.
 */
export async function showPlanNotice(view: AiConfigurationView | null | undefined): Promise<void> {
  const plan = planInformation(view);
  if (!plan?.notice) return;
  try {
    await message(plan.notice.content, {
      title: plan.notice.title,
      kind: "info",
      okLabel: i18n.t("actions.gotIt", { ns: "ai" }),
    });
    if (plan.accountId !== null) await acknowledgeChatgptPlan(plan.accountId);
  } catch {
    // The notice is information only: a dialog that could not be shown is shown on the next run.
  }
}
