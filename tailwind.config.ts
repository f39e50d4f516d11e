import type { Config } from "tailwindcss";

export default {
  content: ["./ui/index.html", "./ui/**/*.{ts,tsx}"],
  theme: { extend: {} },
  plugins: [],
} satisfies Config;
