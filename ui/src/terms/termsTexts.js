// The terms of service the terms gate shows, one text per language, all of the
// same structure: title, date line, then 22 articles.

// Compared with settings.termsAcceptedVersion; changing it shows the gate to
// every user again.
export const TERMS_VERSION = '2026-06-26'

export const COMPANY_NAME = 'Tovanel'
export const COMPANY_ADDRESS = 'Seoul, Republic of Korea'
export const COMPANY_CONTACT_EMAIL = 'support@myrtel.app'
export const COMPANY_PRIVACY_EMAIL = 'privacy@myrtel.app'

const ENGLISH_COMPANY_LINE = `Company: ${COMPANY_NAME} · Address: ${COMPANY_ADDRESS} · Contact: ${COMPANY_CONTACT_EMAIL} · Privacy: ${COMPANY_PRIVACY_EMAIL}`

// An article body is one paragraph (a text) or numbered items (a list).
function buildText({ title, dateLine, heading, articles }) {
  const blocks = articles.map(([subject, body], index) => {
    const text = Array.isArray(body) ? body.map((item, i) => `${i + 1}. ${item}`).join('\n') : body
    return `${heading(index + 1, subject)}\n${text}`
  })
  return [title, '', dateLine, '', blocks.join('\n\n')].join('\n')
}

const ko = buildText({
  title: 'Tovanel 이용약관',
  dateLine: `시행일: (시행일) · 최종 개정: ${TERMS_VERSION}`,
  heading: (n, subject) => `제${n}조 (${subject})`,
  articles: [
    [
      '목적',
      '이 약관은 Tovanel(이하 "회사")이 제공하는 Tovanel 데스크톱 앱과 관련 서비스의 이용 조건과 절차, 회사와 회원의 권리·의무 및 책임 사항을 정하는 것을 목적으로 합니다.',
    ],
    [
      '정의',
      [
        '"서비스"란 회사가 제공하는 Tovanel 데스크톱 앱과 이에 딸린 동기화, 바탕화면, 스크린세이버, 인쇄 등 모든 기능을 말합니다.',
        '"회원"이란 이 약관에 동의하고 서비스를 이용하는 사람을 말하며, 계정 없이 이용하는 게스트를 포함합니다.',
        '"콘텐츠"란 서비스에서 보이거나 다뤄지는 사진, 이미지, 글 등 모든 정보를 말합니다.',
        '"회원 콘텐츠"란 회원이 직접 올리거나 자신의 PC 폴더에서 불러온 콘텐츠를 말합니다.',
        '"외부 제공 콘텐츠"란 회사가 아닌 제3자가 제공하여 서비스에 표시되는 콘텐츠를 말합니다.',
        '"오픈 라이선스 콘텐츠"란 CC0 등 공개 라이선스로 배포되어 누구나 이용할 수 있는 콘텐츠를 말합니다.',
        '"스타터 갤러리"란 회사가 엄선한 오픈 라이선스 사진을 내려받아 그룹으로 등록하는 기능을 말합니다.',
        '"유료 서비스"란 회원이 대금을 내고 이용하는 서비스나 추가 기능을 말합니다.',
      ],
    ],
    [
      '약관의 게시, 효력 및 개정',
      [
        '회사는 이 약관을 앱 안의 화면에 게시하며, 회원이 동의한 때부터 효력이 생깁니다.',
        '회사는 관련 법령을 어기지 않는 범위에서 약관을 개정할 수 있으며, 개정 내용과 시행일을 시행 전에 앱 안에서 알립니다.',
        '회원이 개정 약관에 동의하지 않으면 서비스 이용을 멈추고 탈퇴할 수 있으며, 동의하지 않는 동안에는 서비스를 이용할 수 없습니다.',
      ],
    ],
    [
      '이용계약의 성립',
      '이용계약은 회원이 이 약관에 동의하고 회원가입 또는 게스트 시작을 마친 때 성립합니다. 회사는 타인의 정보를 도용하거나 허위 정보를 넣은 가입 신청을 거절하거나 나중에 해지할 수 있습니다.',
    ],
    [
      '계정과 보안',
      '회원은 자신의 아이디와 비밀번호를 안전하게 관리해야 하며 제3자가 쓰게 해서는 안 됩니다. 계정이 도용된 사실을 알게 되면 즉시 회사에 알려야 하며, 회원의 관리 소홀로 생긴 손해는 회사가 책임지지 않습니다.',
    ],
    [
      '유료 서비스, 결제 및 환불',
      [
        '유료 서비스의 내용, 가격, 이용 기간은 구매 화면에 표시한 바에 따릅니다.',
        '결제는 회사가 정한 수단으로 하며, 결제 대행 업체의 약관이 함께 적용될 수 있습니다.',
        '청약 철회와 환불은 관련 법령과 구매 화면에 밝힌 환불 정책에 따릅니다.',
      ],
    ],
    [
      '회원 콘텐츠와 권리·의무',
      [
        '회원 콘텐츠의 권리는 그 콘텐츠를 만든 회원 또는 정당한 권리자에게 있습니다.',
        '회원은 서비스가 회원 콘텐츠를 보관, 표시, 변환(바탕화면·썸네일·인쇄용 이미지 생성 등)하는 데 필요한 범위에서 회사가 이를 이용하도록 허락합니다.',
        '회원은 자신이 올리거나 불러오는 콘텐츠에 대해 필요한 권리를 가지고 있음을 보증합니다.',
        '회원 콘텐츠가 타인의 권리를 침해하여 생긴 분쟁은 회원이 책임집니다.',
      ],
    ],
    [
      '외부 제공 콘텐츠, 오픈 라이선스 콘텐츠 및 스타터 갤러리',
      [
        '외부 제공 콘텐츠의 권리는 해당 제공자에게 있으며, 그 이용에는 제공자가 정한 조건이 적용됩니다.',
        '스타터 갤러리의 사진은 Openverse를 통해 찾은 오픈 라이선스 콘텐츠이며, 각 폴더의 ATTRIBUTION.txt에 출처를 적어 둡니다.',
        'Openverse와 사진의 원 저작자는 이 서비스를 보증하거나 인증하지 않습니다.',
        '회사는 오픈 라이선스 표시의 정확성을 위해 노력하지만, 라이선스 정보의 완전함을 보증하지 않습니다.',
        '회원은 스타터 갤러리 사진을 서비스 밖에서 쓰기 전에 라이선스와 출처를 스스로 확인해야 합니다.',
        '회사는 권리 침해가 의심되는 콘텐츠를 알리지 않고 스타터 갤러리에서 뺄 수 있습니다.',
      ],
    ],
    [
      '회사의 지식재산권',
      '서비스의 프로그램, 디자인, 상표, 로고 등 회사가 만든 저작물의 권리는 회사에 있습니다. 회원은 회사의 사전 동의 없이 이를 복제, 배포, 개작하거나 영리 목적으로 이용할 수 없습니다.',
    ],
    [
      '회원의 의무와 금지 행위',
      '회원은 타인의 정보 도용, 불법 촬영물이나 타인의 권리를 침해하는 콘텐츠의 게시, 서비스의 역설계·해킹·비정상적인 접근, 서비스 운영을 방해하는 행위, 관련 법령을 어기는 행위를 해서는 안 됩니다.',
    ],
    [
      '서비스의 제공, 변경 및 중단',
      '회사는 서비스를 연중무휴로 제공하려고 노력합니다. 다만 점검, 설비 장애, 운영상 필요가 있으면 서비스의 전부나 일부를 바꾸거나 멈출 수 있으며, 미리 알릴 수 없는 경우가 아니면 앱 안에서 사전에 알립니다.',
    ],
    [
      '보증의 부인',
      '서비스는 "있는 그대로" 제공됩니다. 회사는 서비스가 중단 없이 또는 오류 없이 동작하거나 특정 목적에 맞는다고 보증하지 않으며, 회원의 운영체제, 모니터, 프린터 환경에 따라 결과가 다를 수 있습니다.',
    ],
    [
      '책임의 제한',
      [
        '회사는 천재지변, 불가항력, 회원의 귀책 사유로 생긴 손해에 대해 책임지지 않습니다.',
        '회사는 회원 PC의 파일이나 데이터 손실에 대해 고의나 중대한 과실이 없는 한 책임지지 않습니다.',
        '회사는 외부 제공 콘텐츠와 제3자 서비스로 생긴 손해에 대해 책임지지 않습니다.',
        '회사가 책임을 지는 경우에도 그 범위는 관련 법령이 허용하는 한도에서 회원이 최근 12개월 동안 낸 이용 대금을 넘지 않습니다.',
      ],
    ],
    [
      '회원의 면책',
      '회원이 이 약관이나 관련 법령을 어겨 회사가 제3자로부터 청구나 소송을 당한 경우, 회원은 자신의 책임과 비용으로 회사를 면책하고 그로 인한 손해를 배상해야 합니다.',
    ],
    [
      '계약 해지와 이용 제한',
      '회원은 언제든지 서비스 이용을 멈추고 탈퇴할 수 있습니다. 회사는 회원이 이 약관을 어기면 경고, 일시 정지, 영구 이용 정지 등 단계적으로 이용을 제한하거나 계약을 해지할 수 있습니다.',
    ],
    [
      '개인정보 보호',
      '회사는 관련 법령에 따라 회원의 개인정보를 보호하며, 개인정보의 수집·이용·보관에 관한 사항은 별도의 개인정보처리방침에 따릅니다.',
    ],
    [
      '데이터 보관과 삭제',
      '서비스의 사진과 설정은 회원 PC의 암호화된 데이터베이스와 캐시 폴더에 보관됩니다. 회원은 앱 안의 기능이나 앱 삭제로 이 데이터를 지울 수 있으며, 탈퇴하면 서버에 보관된 계정 정보는 관련 법령이 정한 기간이 지난 뒤 삭제됩니다.',
    ],
    [
      '오픈소스 및 외부 소프트웨어 구성요소 고지',
      '서비스에는 오픈소스 소프트웨어와 제3자 소프트웨어 구성요소가 포함되어 있으며, 각 구성요소에는 해당 라이선스가 적용됩니다. 그 목록과 라이선스는 앱과 함께 제공되는 고지에서 확인할 수 있습니다.',
    ],
    [
      '통지',
      '회사는 회원에게 알릴 사항을 앱 안의 화면, 회원이 등록한 연락처 또는 서비스 웹사이트를 통해 알립니다. 회원 전체에 대한 통지는 7일 이상 앱 안에 게시하는 것으로 갈음할 수 있습니다.',
    ],
    [
      '준거법과 분쟁 해결',
      '이 약관은 대한민국 법을 따릅니다. 서비스와 관련하여 분쟁이 생기면 회사와 회원은 성실히 협의하며, 협의로 해결되지 않으면 민사소송법에 따른 관할 법원에 소를 제기할 수 있습니다.',
    ],
    [
      '광고 및 제휴 콘텐츠',
      [
        '회사는 서비스 안에 광고나 제휴사의 콘텐츠를 표시할 수 있습니다.',
        '광고나 제휴 콘텐츠를 통해 이루어진 거래는 회원과 해당 광고주·제휴사 사이의 일이며, 회사는 이에 대해 책임지지 않습니다.',
        '회사는 회원의 사진을 회원의 동의 없이 광고에 사용하지 않습니다.',
      ],
    ],
    [
      '회사 정보',
      `상호: ${COMPANY_NAME} · 주소: ${COMPANY_ADDRESS} · 문의: ${COMPANY_CONTACT_EMAIL} · 개인정보 문의: ${COMPANY_PRIVACY_EMAIL}`,
    ],
  ],
})

const en = buildText({
  title: 'Tovanel Terms of Service',
  dateLine: `Effective date: (effective date) · Last revised: ${TERMS_VERSION}`,
  heading: (n, subject) => `Article ${n} (${subject})`,
  articles: [
    [
      'Purpose',
      'These Terms set out the conditions and procedures for using the Tovanel desktop app and related services provided by Tovanel (the "Company"), and the rights, obligations and responsibilities of the Company and its members.',
    ],
    [
      'Definitions',
      [
        '"Service" means the Tovanel desktop app provided by the Company and all of its features, including sync, wallpapers, the screensaver and printing.',
        '"Member" means a person who agrees to these Terms and uses the Service, including a guest who uses it without an account.',
        '"Content" means any information shown or handled in the Service, such as photos, images and text.',
        '"Member Content" means Content that a member uploads or brings in from folders on their own PC.',
        '"Third-Party Content" means Content provided by parties other than the Company and shown in the Service.',
        '"Open-License Content" means Content released under an open license such as CC0 that anyone may use.',
        '"Starter Gallery" means the feature that downloads open-license photos curated by the Company and registers them as groups.',
        '"Paid Service" means a service or extra feature that a member pays to use.',
      ],
    ],
    [
      'Posting, Effect and Amendment of the Terms',
      [
        'The Company posts these Terms on a screen inside the app; they take effect when the member agrees to them.',
        'The Company may amend these Terms within the limits of applicable law and will announce the changes and their effective date inside the app before they take effect.',
        'A member who does not agree to amended Terms may stop using the Service and close their account; the Service cannot be used while the amended Terms are not accepted.',
      ],
    ],
    [
      'Formation of the Agreement',
      'The agreement is formed when the member agrees to these Terms and completes sign-up or starts as a guest. The Company may refuse, or later terminate, a registration that uses another person\'s information or false information.',
    ],
    [
      'Account and Security',
      'Members must keep their username and password safe and must not let third parties use them. A member who learns that their account has been misused must tell the Company at once; the Company is not responsible for losses caused by a member\'s own carelessness.',
    ],
    [
      'Paid Service, Payment and Refunds',
      [
        'The content, price and period of a Paid Service are as shown on the purchase screen.',
        'Payment is made by the means the Company specifies, and the terms of the payment provider may also apply.',
        'Cancellations and refunds follow applicable law and the refund policy stated on the purchase screen.',
      ],
    ],
    [
      'Member Content, Rights and Obligations',
      [
        'The rights to Member Content belong to the member who created it or to its rightful owner.',
        'The member permits the Company to use Member Content to the extent the Service needs in order to store, show and convert it (for wallpapers, thumbnails and print images).',
        'The member warrants that they hold the rights needed for the Content they upload or bring in.',
        'The member is responsible for any dispute arising because Member Content infringes the rights of others.',
      ],
    ],
    [
      'Third-Party Content, Open-License Content and the Starter Gallery',
      [
        'The rights to Third-Party Content belong to its provider, and its use is subject to the provider\'s conditions.',
        'The photos of the Starter Gallery are Open-License Content found through Openverse; their sources are recorded in the ATTRIBUTION.txt file of each folder.',
        'Neither Openverse nor the original authors of the photos endorse or certify the Service.',
        'The Company strives to show open licenses accurately but does not guarantee that license information is complete.',
        'Before using Starter Gallery photos outside the Service, members must check their licenses and sources themselves.',
        'The Company may remove from the Starter Gallery, without notice, any Content suspected of infringing rights.',
      ],
    ],
    [
      'The Company\'s Intellectual Property',
      'The rights to the programs, designs, trademarks, logos and other works that the Company created for the Service belong to the Company. Members may not copy, distribute or adapt them, or use them commercially, without the Company\'s prior consent.',
    ],
    [
      'Member Obligations and Prohibited Acts',
      'Members must not use another person\'s information, post illegally recorded material or Content that infringes the rights of others, reverse-engineer, hack or gain abnormal access to the Service, disrupt its operation, or break applicable law.',
    ],
    [
      'Provision, Change and Suspension of the Service',
      'The Company strives to provide the Service around the clock. It may change or suspend all or part of the Service for maintenance, equipment failures or operational needs, and will announce this inside the app in advance unless that is impossible.',
    ],
    [
      'Disclaimer of Warranties',
      'The Service is provided "as is". The Company does not warrant that the Service will run without interruption or error or that it fits a particular purpose; results may differ with the member\'s operating system, monitors and printers.',
    ],
    [
      'Limitation of Liability',
      [
        'The Company is not liable for losses caused by natural disasters, force majeure or reasons attributable to the member.',
        'The Company is not liable for the loss of files or data on the member\'s PC unless it acted intentionally or with gross negligence.',
        'The Company is not liable for losses caused by Third-Party Content or third-party services.',
        'Where the Company is liable, its liability is limited, as far as the law allows, to the fees the member paid in the last 12 months.',
      ],
    ],
    [
      'Member\'s Indemnification',
      'If the Company faces a claim or lawsuit from a third party because a member broke these Terms or applicable law, the member must hold the Company harmless at their own responsibility and expense and compensate the resulting losses.',
    ],
    [
      'Termination and Use Restrictions',
      'Members may stop using the Service and close their account at any time. If a member breaks these Terms, the Company may restrict their use step by step, by warning, temporary suspension or permanent suspension, or terminate the agreement.',
    ],
    [
      'Protection of Personal Information',
      'The Company protects members\' personal information in accordance with applicable law; its collection, use and retention are governed by the separate Privacy Policy.',
    ],
    [
      'Data Retention and Deletion',
      'The photos and settings of the Service are kept in an encrypted database and cache folders on the member\'s PC. Members can delete this data with the app\'s own functions or by uninstalling the app; when a member closes their account, the account information kept on the server is deleted after the period required by law.',
    ],
    [
      'Notice of Open-Source and Third-Party Software Components',
      'The Service contains open-source software and third-party software components, each under its own license. Their list and licenses are given in the notices supplied with the app.',
    ],
    [
      'Notices',
      'The Company gives notices to members through screens inside the app, the contact details the member registered or the Service\'s website. A notice to all members may be given by posting it inside the app for at least 7 days.',
    ],
    [
      'Governing Law and Dispute Resolution',
      'These Terms are governed by the laws of the Republic of Korea. The Company and the member will negotiate in good faith over any dispute about the Service; if that fails, either may bring the matter before the court with jurisdiction under the Civil Procedure Act.',
    ],
    [
      'Advertising and Partner Content',
      [
        'The Company may show advertising or partner content in the Service.',
        'Transactions made through advertising or partner content are between the member and the advertiser or partner; the Company is not responsible for them.',
        'The Company does not use members\' photos in advertising without their consent.',
      ],
    ],
    ['Company Information', ENGLISH_COMPANY_LINE],
  ],
})

const ja = buildText({
  title: 'Tovanel 利用規約',
  dateLine: `施行日: (施行日) · 最終改定: ${TERMS_VERSION}`,
  heading: (n, subject) => `第${n}条（${subject}）`,
  articles: [
    [
      '目的',
      '本規約は、Tovanel（以下「当社」）が提供するTovanelデスクトップアプリおよび関連サービスの利用条件と手続き、当社と会員の権利・義務および責任事項を定めることを目的とします。',
    ],
    [
      '定義',
      [
        '「本サービス」とは、当社が提供するTovanelデスクトップアプリと、同期・壁紙・スクリーンセーバー・印刷などそれに付随するすべての機能をいいます。',
        '「会員」とは、本規約に同意して本サービスを利用する者をいい、アカウントなしで利用するゲストを含みます。',
        '「コンテンツ」とは、本サービスで表示または取り扱われる写真、画像、文章などすべての情報をいいます。',
        '「会員コンテンツ」とは、会員が自らアップロードし、または自身のPCのフォルダから読み込んだコンテンツをいいます。',
        '「外部提供コンテンツ」とは、当社以外の第三者が提供し、本サービスに表示されるコンテンツをいいます。',
        '「オープンライセンスコンテンツ」とは、CC0などのオープンライセンスで公開され、誰でも利用できるコンテンツをいいます。',
        '「スターターギャラリー」とは、当社が厳選したオープンライセンスの写真をダウンロードし、グループとして登録する機能をいいます。',
        '「有料サービス」とは、会員が料金を支払って利用するサービスまたは追加機能をいいます。',
      ],
    ],
    [
      '規約の掲示、効力および改定',
      [
        '当社は本規約をアプリ内の画面に掲示し、本規約は会員が同意した時点から効力を生じます。',
        '当社は関係法令に反しない範囲で本規約を改定でき、改定内容と施行日を施行前にアプリ内でお知らせします。',
        '会員は改定後の規約に同意しない場合、本サービスの利用を中止して退会できます。同意しない間は本サービスを利用できません。',
      ],
    ],
    [
      '利用契約の成立',
      '利用契約は、会員が本規約に同意し、会員登録またはゲストとしての開始を完了した時点で成立します。当社は、他人の情報の盗用や虚偽の情報による登録申請を拒否し、または後から解除することができます。',
    ],
    [
      'アカウントとセキュリティ',
      '会員は自身のユーザーIDとパスワードを安全に管理し、第三者に使用させてはなりません。アカウントの不正使用を知った場合は直ちに当社へ連絡するものとし、会員の管理不足により生じた損害について当社は責任を負いません。',
    ],
    [
      '有料サービス、支払いおよび返金',
      [
        '有料サービスの内容、価格、利用期間は購入画面に表示したとおりとします。',
        '支払いは当社が定める方法で行い、決済代行事業者の規約もあわせて適用される場合があります。',
        '申込みの撤回および返金は、関係法令と購入画面に記載した返金ポリシーに従います。',
      ],
    ],
    [
      '会員コンテンツと権利・義務',
      [
        '会員コンテンツの権利は、そのコンテンツを作成した会員または正当な権利者に帰属します。',
        '会員は、本サービスが会員コンテンツを保存、表示、変換（壁紙・サムネイル・印刷用画像の作成など）するために必要な範囲で、当社がこれを利用することを許諾します。',
        '会員は、自らアップロードまたは読み込むコンテンツについて必要な権利を有していることを保証します。',
        '会員コンテンツが他人の権利を侵害したことにより生じた紛争は、会員が責任を負います。',
      ],
    ],
    [
      '外部提供コンテンツ、オープンライセンスコンテンツおよびスターターギャラリー',
      [
        '外部提供コンテンツの権利は各提供者に帰属し、その利用には提供者が定める条件が適用されます。',
        'スターターギャラリーの写真はOpenverseを通じて見つけたオープンライセンスコンテンツであり、各フォルダのATTRIBUTION.txtに出典を記載しています。',
        'Openverseおよび写真の原著作者は、本サービスを保証または認定するものではありません。',
        '当社はオープンライセンス表示の正確さに努めますが、ライセンス情報の完全性を保証するものではありません。',
        '会員は、スターターギャラリーの写真を本サービス外で使用する前に、ライセンスと出典を自ら確認する必要があります。',
        '当社は、権利侵害のおそれがあるコンテンツを予告なくスターターギャラリーから削除できます。',
      ],
    ],
    [
      '当社の知的財産権',
      '本サービスのプログラム、デザイン、商標、ロゴなど当社が作成した著作物の権利は当社に帰属します。会員は当社の事前の同意なく、これらを複製、配布、改変し、または営利目的で利用することはできません。',
    ],
    [
      '会員の義務と禁止行為',
      '会員は、他人の情報の盗用、違法に撮影された画像や他人の権利を侵害するコンテンツの掲載、本サービスのリバースエンジニアリング・ハッキング・不正なアクセス、本サービスの運営を妨げる行為、関係法令に違反する行為をしてはなりません。',
    ],
    [
      'サービスの提供、変更および中断',
      '当社は本サービスを年中無休で提供するよう努めます。ただし、点検、設備の障害、運営上の必要がある場合は本サービスの全部または一部を変更・中断することがあり、事前に通知できない場合を除き、アプリ内で事前にお知らせします。',
    ],
    [
      '保証の否認',
      '本サービスは「現状のまま」提供されます。当社は、本サービスが中断なくまたは誤りなく動作すること、特定の目的に適合することを保証せず、会員のOS、モニター、プリンターの環境によって結果が異なる場合があります。',
    ],
    [
      '責任の制限',
      [
        '当社は、天災地変、不可抗力、会員の責めに帰すべき事由により生じた損害について責任を負いません。',
        '当社は、故意または重大な過失がない限り、会員のPC上のファイルやデータの損失について責任を負いません。',
        '当社は、外部提供コンテンツおよび第三者のサービスにより生じた損害について責任を負いません。',
        '当社が責任を負う場合でも、その範囲は関係法令が許す限度において、会員が直近12か月間に支払った利用料金を上限とします。',
      ],
    ],
    [
      '会員による補償',
      '会員が本規約または関係法令に違反したことにより当社が第三者から請求または訴訟を受けた場合、会員は自己の責任と費用で当社を免責し、それにより生じた損害を賠償しなければなりません。',
    ],
    [
      '契約の解除と利用制限',
      '会員はいつでも本サービスの利用を中止して退会できます。当社は、会員が本規約に違反した場合、警告、一時停止、永久停止など段階的に利用を制限し、または契約を解除することができます。',
    ],
    [
      '個人情報の保護',
      '当社は関係法令に従って会員の個人情報を保護し、個人情報の収集・利用・保管に関する事項は別途定めるプライバシーポリシーに従います。',
    ],
    [
      'データの保管と削除',
      '本サービスの写真と設定は、会員のPC上の暗号化されたデータベースとキャッシュフォルダに保管されます。会員はアプリ内の機能またはアプリのアンインストールによりこれらのデータを削除でき、退会するとサーバーに保管されたアカウント情報は関係法令で定める期間の経過後に削除されます。',
    ],
    [
      'オープンソースおよび外部ソフトウェア構成要素に関する告知',
      '本サービスにはオープンソースソフトウェアと第三者のソフトウェア構成要素が含まれており、各構成要素にはそれぞれのライセンスが適用されます。その一覧とライセンスは、アプリとともに提供される告知で確認できます。',
    ],
    [
      '通知',
      '当社は会員への通知を、アプリ内の画面、会員が登録した連絡先または本サービスのウェブサイトを通じて行います。会員全体への通知は、アプリ内に7日以上掲示することで代えることができます。',
    ],
    [
      '準拠法と紛争解決',
      '本規約は大韓民国の法律に準拠します。本サービスに関して紛争が生じた場合、当社と会員は誠実に協議し、協議により解決しない場合は民事訴訟法に基づく管轄裁判所に訴えを提起できます。',
    ],
    [
      '広告および提携コンテンツ',
      [
        '当社は本サービス内に広告や提携先のコンテンツを表示することがあります。',
        '広告や提携コンテンツを通じて行われた取引は会員と広告主・提携先との間のものであり、当社は責任を負いません。',
        '当社は、会員の同意なく会員の写真を広告に使用しません。',
      ],
    ],
    ['会社情報', ENGLISH_COMPANY_LINE],
  ],
})

const zh = buildText({
  title: 'Tovanel 服务条款',
  dateLine: `生效日期: (生效日期) · 最近修订: ${TERMS_VERSION}`,
  heading: (n, subject) => `第${n}条（${subject}）`,
  articles: [
    [
      '目的',
      '本条款旨在规定 Tovanel（以下简称“公司”）提供的 Tovanel 桌面应用及相关服务的使用条件和程序，以及公司与会员的权利、义务和责任。',
    ],
    [
      '定义',
      [
        '“本服务”指公司提供的 Tovanel 桌面应用及其附带的同步、壁纸、屏幕保护、打印等全部功能。',
        '“会员”指同意本条款并使用本服务的人，包括不注册账号而使用的访客。',
        '“内容”指在本服务中显示或处理的照片、图片、文字等一切信息。',
        '“会员内容”指会员自行上传或从自己电脑的文件夹中导入的内容。',
        '“外部提供内容”指由公司以外的第三方提供并在本服务中显示的内容。',
        '“开放许可内容”指以 CC0 等开放许可发布、任何人都可使用的内容。',
        '“入门图库”指下载公司精选的开放许可照片并将其注册为群组的功能。',
        '“付费服务”指会员付费使用的服务或附加功能。',
      ],
    ],
    [
      '条款的公示、效力及修订',
      [
        '公司在应用内的页面上公示本条款，本条款自会员同意时起生效。',
        '公司可在不违反相关法律的范围内修订本条款，并在生效前于应用内公告修订内容和生效日期。',
        '会员不同意修订后的条款时，可停止使用本服务并注销账号；在同意之前无法使用本服务。',
      ],
    ],
    [
      '协议的成立',
      '会员同意本条款并完成注册或以访客身份开始使用时，使用协议即告成立。对于盗用他人信息或填写虚假信息的注册申请，公司可以拒绝或事后解除。',
    ],
    [
      '账号与安全',
      '会员应妥善保管自己的用户名和密码，不得让第三方使用。发现账号被盗用时应立即通知公司；因会员自身保管不当造成的损失，公司不承担责任。',
    ],
    [
      '付费服务、支付及退款',
      [
        '付费服务的内容、价格和使用期限以购买页面上的说明为准。',
        '支付通过公司指定的方式进行，支付服务商的条款也可能一并适用。',
        '撤销订购和退款依照相关法律以及购买页面上载明的退款政策处理。',
      ],
    ],
    [
      '会员内容及权利义务',
      [
        '会员内容的权利归创作该内容的会员或合法权利人所有。',
        '会员许可公司在本服务保存、显示和转换（生成壁纸、缩略图、打印图像等）会员内容所需的范围内使用这些内容。',
        '会员保证对自己上传或导入的内容拥有必要的权利。',
        '因会员内容侵犯他人权利而产生的纠纷，由会员承担责任。',
      ],
    ],
    [
      '外部提供内容、开放许可内容及入门图库',
      [
        '外部提供内容的权利归其提供者所有，使用时适用提供者规定的条件。',
        '入门图库中的照片是通过 Openverse 找到的开放许可内容，其来源记录在各文件夹的 ATTRIBUTION.txt 中。',
        'Openverse 及照片的原作者并未为本服务背书或认证。',
        '公司会尽力准确标示开放许可，但不保证许可信息完整无误。',
        '会员在本服务之外使用入门图库的照片前，须自行确认其许可和来源。',
        '对于涉嫌侵权的内容，公司可不经通知将其从入门图库中移除。',
      ],
    ],
    [
      '公司的知识产权',
      '本服务的程序、设计、商标、标志等由公司创作的作品，其权利归公司所有。未经公司事先同意，会员不得复制、分发、改编或将其用于商业目的。',
    ],
    [
      '会员义务与禁止行为',
      '会员不得盗用他人信息，不得发布非法拍摄的影像或侵犯他人权利的内容，不得对本服务进行逆向工程、入侵或非正常访问，不得妨碍本服务的运营，也不得违反相关法律。',
    ],
    [
      '服务的提供、变更及中止',
      '公司努力全年无休地提供本服务。但因维护、设备故障或运营需要，公司可以变更或中止本服务的全部或部分内容，除无法事先通知的情况外，将提前在应用内公告。',
    ],
    [
      '免责声明',
      '本服务按“现状”提供。公司不保证本服务不间断或无错误地运行，也不保证其适合特定用途；结果可能因会员的操作系统、显示器和打印机环境而有所不同。',
    ],
    [
      '责任限制',
      [
        '因自然灾害、不可抗力或会员自身原因造成的损失，公司不承担责任。',
        '除故意或重大过失外，公司不对会员电脑上文件或数据的丢失承担责任。',
        '因外部提供内容及第三方服务造成的损失，公司不承担责任。',
        '即使公司须承担责任，在法律允许的范围内，其责任也以会员最近 12 个月内支付的使用费用为限。',
      ],
    ],
    [
      '会员的赔偿责任',
      '因会员违反本条款或相关法律而导致公司受到第三方索赔或起诉时，会员应自行负责并承担费用，使公司免责，并赔偿由此造成的损失。',
    ],
    [
      '协议解除与使用限制',
      '会员可随时停止使用本服务并注销账号。会员违反本条款时，公司可通过警告、暂停、永久停用等方式逐步限制其使用，或解除协议。',
    ],
    [
      '个人信息保护',
      '公司依照相关法律保护会员的个人信息，有关个人信息的收集、使用和保存事项，依照另行制定的隐私政策执行。',
    ],
    [
      '数据保存与删除',
      '本服务的照片和设置保存在会员电脑上经过加密的数据库和缓存文件夹中。会员可通过应用内的功能或卸载应用删除这些数据；会员注销账号后，服务器上保存的账号信息将在相关法律规定的期限届满后删除。',
    ],
    [
      '开源及外部软件组件声明',
      '本服务包含开源软件和第三方软件组件，各组件分别适用其自身的许可。组件清单及许可可在随应用提供的声明中查看。',
    ],
    [
      '通知',
      '公司通过应用内页面、会员登记的联系方式或本服务的网站向会员发出通知。对全体会员的通知，可通过在应用内公示 7 天以上代替。',
    ],
    [
      '适用法律与争议解决',
      '本条款适用大韩民国法律。与本服务有关的争议，公司与会员应本着诚信原则协商解决；协商不成的，可向依照《民事诉讼法》具有管辖权的法院提起诉讼。',
    ],
    [
      '广告及合作内容',
      [
        '公司可在本服务中展示广告或合作方的内容。',
        '通过广告或合作内容进行的交易属于会员与广告主或合作方之间的事务，公司对此不承担责任。',
        '未经会员同意，公司不会将会员的照片用于广告。',
      ],
    ],
    ['公司信息', ENGLISH_COMPANY_LINE],
  ],
})

export const TERMS_TEXTS = { ko, en, ja, zh }
