// What the main page remembers about offered updates across runs: a skipped
// version, and when the user last asked to be reminded later.
import { logIgnored } from '../api/ignored.js'

export const SKIPPED_VERSION_KEY = 'myrtel_updater_skipped_version'
export const DISMISSED_AT_KEY = 'myrtel_updater_dismissed_at'
export const SNOOZE_MS = 1440 * 60 * 1000

function read(storage, key) {
  try {
    return storage.getItem(key)
  } catch (failure) {
    logIgnored(`reading ${key}`, failure)
    return null
  }
}

function write(storage, key, value) {
  try {
    storage.setItem(key, value)
  } catch (failure) {
    // A page without storage only forgets the choice.
    logIgnored(`keeping ${key}`, failure)
  }
}

export function isVersionSkipped(version, storage = globalThis.localStorage) {
  const skipped = read(storage, SKIPPED_VERSION_KEY)
  return skipped !== null && skipped === version
}

export function rememberSkippedVersion(version, storage = globalThis.localStorage) {
  write(storage, SKIPPED_VERSION_KEY, String(version))
}

export function snoozeUpdates(now = Date.now(), storage = globalThis.localStorage) {
  write(storage, DISMISSED_AT_KEY, String(now))
}

// A time in the future (a clock set back, a hand-edited entry) does not snooze:
// otherwise it could hide every update for as long as it stays ahead.
export function isUpdateSnoozed(now = Date.now(), storage = globalThis.localStorage) {
  const text = read(storage, DISMISSED_AT_KEY)
  if (text === null) return false
  const at = Number(text)
  if (!Number.isFinite(at) || at === 0) return false
  const elapsed = now - at
  return elapsed >= 0 && elapsed < SNOOZE_MS
}

// Byte counts in the dialog: megabytes with exactly one decimal.
export function formatMegabytes(bytes) {
  return (bytes / (1024 * 1024)).toFixed(1)
}
