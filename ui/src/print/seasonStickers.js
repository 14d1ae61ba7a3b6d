// The corner pictures of the season frames: the same SVG files the native
// print renderer embeds, so the preview and the print never drift apart.
import autumn from './stickers/autumn.svg?url'
import spring from './stickers/spring.svg?url'
import summer from './stickers/summer.svg?url'
import winter from './stickers/winter.svg?url'

export const SEASON_STICKERS = Object.freeze({ spring, summer, autumn, winter })

// Turns of the four copies, clockwise, in the order top-left, top-right,
// bottom-right, bottom-left.
export const STICKER_TURNS = Object.freeze([0, 90, 180, 270])
