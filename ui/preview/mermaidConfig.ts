// The one diagram configuration, shared by the preview's diagram blocks and
// the HTML export so that a diagram looks the same in both. Plain data: the
// diagram library itself is loaded only where a diagram is drawn.

export const mermaidConfig = {
  startOnLoad: false,
  theme: "dark",
  // Diagram text is never read as HTML and click handlers stay off: notes
  // may come from anywhere.
  securityLevel: "strict",
  fontFamily: "'JetBrains Mono', ui-monospace, monospace",
  themeVariables: {
    primaryColor: "#10b981",
    primaryTextColor: "#fafafa",
    primaryBorderColor: "#10b981",
    lineColor: "#71717a",
    secondaryColor: "#18181b",
    tertiaryColor: "#27272a",
    background: "#09090b",
    mainBkg: "#18181b",
    textColor: "#fafafa",
  },
} as const;
