// The four message tables and the languages the interface speaks, Korean first.
import { en } from './en.js'
import { ja } from './ja.js'
import { ko } from './ko.js'
import { zh } from './zh.js'

export const SUPPORTED_LANGUAGES = ['ko', 'en', 'ja', 'zh']

// Each language's name for itself, as the language choice shows it.
export const LANGUAGE_NAMES = { ko: '한국어', en: 'English', ja: '日本語', zh: '中文' }

export const MESSAGES = { ko, en, ja, zh }
