// The four tones of a message dialog: icon character and label key (also the
// dialog's accessible name).
export const MESSAGE_TYPES = {
  success: { icon: '✓', labelKey: 'msgType.success' },
  error: { icon: '✕', labelKey: 'msgType.error' },
  warning: { icon: '!', labelKey: 'msgType.warning' },
  info: { icon: 'i', labelKey: 'msgType.info' },
}
