// The printer's safety margins, per paper, and the print quality, remembered
// in the page's storage. Storage may be missing or refuse access: then the
// defaults apply and nothing is remembered.
import { logIgnored } from '../api/ignored.js'
import { PRINT_QUALITIES, defaultMargins } from './printCatalog.js'

const MARGINS_PREFIX = 'myrtel.print.safetyMargins.'
const QUALITY_KEY = 'myrtel.print.quality'
const SIDES = ['topMm', 'rightMm', 'bottomMm', 'leftMm']

function read(storage, key) {
  try {
    return storage?.getItem(key) ?? null
  } catch (failure) {
    logIgnored(`reading ${key}`, failure)
    return null
  }
}

function write(storage, key, value) {
  try {
    storage?.setItem(key, value)
  } catch (failure) {
    logIgnored(`keeping ${key}`, failure)
  }
}

export function pageStorage() {
  try {
    return window.localStorage
  } catch (failure) {
    logIgnored('opening the page storage', failure)
    return null
  }
}

export function loadMargins(storage, paperId) {
  const text = read(storage, MARGINS_PREFIX + paperId)
  if (text === null) return defaultMargins(paperId)
  let parsed
  try {
    parsed = JSON.parse(text)
  } catch (failure) {
    logIgnored(`reading the stored margins of ${paperId}`, failure)
    return defaultMargins(paperId)
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
    return defaultMargins(paperId)
  }
  if (!SIDES.every((side) => typeof parsed[side] === 'number' && Number.isFinite(parsed[side]))) {
    return defaultMargins(paperId)
  }
  return Object.fromEntries(SIDES.map((side) => [side, parsed[side]]))
}

export function saveMargins(storage, paperId, margins) {
  const record = Object.fromEntries(SIDES.map((side) => [side, margins[side]]))
  write(storage, MARGINS_PREFIX + paperId, JSON.stringify(record))
}

export function loadQuality(storage) {
  const text = read(storage, QUALITY_KEY)
  return PRINT_QUALITIES.includes(text) ? text : 'normal'
}

export function saveQuality(storage, quality) {
  write(storage, QUALITY_KEY, quality)
}

// What the printer output uses: nothing below 1 mm.
export function shownMargins(margins) {
  return Object.fromEntries(SIDES.map((side) => [side, Math.max(1, Number(margins[side]) || 0)]))
}
